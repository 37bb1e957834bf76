// A page that mounts the shared session components on a session given to it, as a
// strategy view does: the turn cards in the turn list, the metrics panel, the
// adaptive chart and the router panel. Used by the browser test (a recorded
// session) and by the render benchmark (the cost of one streamed answer update).
import '../../styles.css';
import '../../i18n/index';
import { Profiler, useEffect, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { flushSync } from 'react-dom';
import i18n from '../../i18n/index';
import { buildEvolutionData } from '../../core/debate/metricsCharts';
import { countDebateTurns, isSynthesisPseudoTurn } from '../../core/debate/synthesisTurn';
import {
  computeCumulativeMetricsFromTurns,
  extractAdaptiveMetrics,
  extractTurnMetrics,
} from '../../core/debate/turnMetrics';
import { calculateMetricsFromTurns } from '../../core/sessions/metrics';
import type { RouterRecommendation, Turn } from '../../core/service/types';
import { AdaptiveMetricsChart } from '../../ui/views/shared/AdaptiveMetricsChart';
import { RouterRecommendationsPanel } from '../../ui/views/shared/RouterRecommendationsPanel';
import { SessionMetricsPanel } from '../../ui/views/shared/SessionMetricsPanel';
import { TurnCard } from '../../ui/views/shared/TurnCard';
import { VirtualizedTurnList } from '../../ui/views/shared/VirtualizedTurnList';

interface SessionInput {
  turns: Turn[];
  selectedModels: string[];
}

const controls: { setProvisional: (turn: Turn | null) => void } = { setProvisional: () => undefined };
const commits: { phase: string; actualDuration: number; baseDuration: number }[] = [];

function SessionScreen({ turns, selectedModels }: SessionInput) {
  const [provisional, setProvisionalState] = useState<Turn | null>(null);
  useEffect(() => {
    controls.setProvisional = setProvisionalState;
  }, []);
  const config = useMemo(() => ({ selectedModels, systemPrompts: {}, anonymizationEnabled: false }), [selectedModels]);
  // Everything below is recomputed only when the stored turns change, not per streamed event.
  const prepared = useMemo(() => {
    const cumulative = computeCumulativeMetricsFromTurns(turns);
    const perModel = calculateMetricsFromTurns(turns);
    const synthesisTokens: Record<string, { in: number; out: number }> = {};
    const synthesisCost: Record<string, number> = {};
    for (const t of turns.filter(isSynthesisPseudoTurn)) {
      const sp = t.strategy_params ?? {};
      const id = String(sp.synthesis_model_id ?? 'unknown');
      synthesisTokens[id] = {
        in: (synthesisTokens[id]?.in ?? 0) + Number(sp.synthesis_tokens_in ?? 0),
        out: (synthesisTokens[id]?.out ?? 0) + Number(sp.synthesis_tokens_out ?? 0),
      };
      synthesisCost[id] = (synthesisCost[id] ?? 0) + Number(sp.synthesis_cost_eur ?? 0);
    }
    let recommendations: RouterRecommendation[] = [];
    for (const t of turns) recommendations = extractAdaptiveMetrics(t)?.router_recommendations ?? recommendations;
    const numbers = new Map<Turn, number>();
    let debate = 0;
    for (const t of turns) if (!isSynthesisPseudoTurn(t)) numbers.set(t, debate++);
    const metrics = new Map(turns.map((t) => [t, extractTurnMetrics(t)]));
    return {
      cumulative,
      perModel,
      synthesisTokens,
      synthesisCost,
      recommendations,
      numbers,
      metrics,
      evolution: buildEvolutionData(turns),
    };
  }, [turns]);
  const shown = useMemo(
    () => turns.filter((t) => !isSynthesisPseudoTurn(t)).concat(provisional ? [provisional] : []),
    [turns, provisional],
  );
  const debateCount = countDebateTurns(turns);

  return (
    <div className="mx-auto max-w-5xl space-y-4 p-4">
      <Profiler
        id="turn-list"
        onRender={(_id, phase, actualDuration, baseDuration) => commits.push({ phase, actualDuration, baseDuration })}
      >
        <VirtualizedTurnList
          turns={shown}
          spacing={16}
          style={{ height: 'auto', minHeight: '400px' }}
          renderTurn={(turn, position) => (
            <TurnCard
              turn={turn}
              isInitialTurn={position === 0}
              config={config}
              metrics={prepared.metrics.get(turn)}
              displayNumber={turn === provisional ? debateCount : prepared.numbers.get(turn)}
            />
          )}
        />
      </Profiler>
      <AdaptiveMetricsChart turns={turns} />
      <SessionMetricsPanel
        cumulativeMetrics={prepared.cumulative}
        tokensPerModel={prepared.perModel.tokens_per_model}
        tokensInPerModel={prepared.perModel.tokens_in_per_model}
        tokensOutPerModel={prepared.perModel.tokens_out_per_model}
        costPerModel={prepared.perModel.cost_per_model}
        simple={false}
        synthesisTokensPerModel={prepared.synthesisTokens}
        synthesisCostPerModel={prepared.synthesisCost}
        evolutionData={prepared.evolution}
        modelIds={selectedModels}
      />
      {prepared.recommendations.length > 0 && (
        <RouterRecommendationsPanel
          recommendations={prepared.recommendations}
          baseDivergence={0.5}
          currentDivergence={0.5}
        />
      )}
    </div>
  );
}

const root = createRoot(document.getElementById('root')!);

declare global {
  interface Window {
    renderSession: (input: SessionInput, language?: string) => Promise<number>;
    streamUpdate: (turn: Turn | null) => { ms: number; actualDuration: number; baseDuration: number };
    sessionPageReady: boolean;
  }
}

const nextFrame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));

/** Renders the session; resolves with the milliseconds until it is committed and laid out. */
window.renderSession = async (input, language = 'en-US') => {
  await i18n.changeLanguage(language);
  flushSync(() => root.render(null));
  const start = performance.now();
  flushSync(() => root.render(<SessionScreen {...input} />));
  void document.body.offsetHeight;
  const ms = performance.now() - start;
  await nextFrame();
  return ms;
};

/** One streamed answer: replaces the provisional turn; reports its render cost. */
window.streamUpdate = (turn) => {
  commits.length = 0;
  const start = performance.now();
  flushSync(() => controls.setProvisional(turn));
  void document.body.offsetHeight;
  const ms = performance.now() - start;
  const update = commits.find((c) => c.phase !== 'mount') ?? { actualDuration: 0, baseDuration: 0 };
  return { ms, actualDuration: update.actualDuration, baseDuration: update.baseDuration };
};

window.sessionPageReady = true;
