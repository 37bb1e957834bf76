// The session's metrics under its turns: charts, per-model figures and, in the
// adaptive screen, the router's recommendations.
import { useMemo } from 'react';
import { useStore } from 'zustand';
import { buildEvolutionData } from '@core/debate/metricsCharts';
import { debateModeFromDivergence } from '@core/debate/modes';
import { currentAdaptiveMetrics, perModelFigures, sessionTotals } from '@core/session/metrics';
import type { CrossSession } from '@state/views/session/crossDialogue';
import { AdaptiveMetricsChart } from '@ui/views/shared/AdaptiveMetricsChart';
import { RouterRecommendationsPanel } from '@ui/views/shared/RouterRecommendationsPanel';
import { SessionMetricsPanel } from '@ui/views/shared/SessionMetricsPanel';

export function CrossMetricsBlock({ session }: { session: CrossSession }) {
  const adaptive = session.variant.id === 'adaptive';
  const turns = useStore(session.store, (s) => s.turns);
  const storedTotals = useStore(session.store, (s) => s.storedTotals);
  const config = useStore(session.store, (s) => s.config);
  const autoAdjust = useStore(session.store, (s) => s.form.routerAutoAdjust);

  // Recomputed only when the turns change.
  const metrics = useMemo(() => sessionTotals(turns, storedTotals), [turns, storedTotals]);
  const { models: perModel, analyses } = useMemo(() => perModelFigures(turns), [turns]);
  const evolution = useMemo(() => buildEvolutionData(turns), [turns]);
  const adaptiveMetrics = useMemo(() => (adaptive ? currentAdaptiveMetrics(turns) : null), [adaptive, turns]);
  const recommendations = adaptiveMetrics?.router_recommendations ?? [];
  const simple = metrics.tokens_total_cumulative_summaries === 0 && metrics.tokens_total_cumulative_syntheses === 0;

  return (
    <div className="flex flex-col gap-4" data-testid="cross-metrics">
      {adaptive && <AdaptiveMetricsChart turns={turns} />}
      {metrics.tokens_total_cumulative > 0 && (
        <SessionMetricsPanel
          cumulativeMetrics={metrics}
          tokensPerModel={perModel.tokens_per_model}
          tokensInPerModel={perModel.tokens_in_per_model}
          tokensOutPerModel={perModel.tokens_out_per_model}
          costPerModel={perModel.cost_per_model}
          simple={adaptive ? false : simple}
          evolutionData={evolution}
          {...(adaptive
            ? {
                synthesisTokensPerModel: analyses.tokens,
                synthesisCostPerModel: analyses.cost,
                modelIds: config?.selectedModels ?? [],
              }
            : {})}
        />
      )}
      {adaptive && recommendations.length > 0 && (
        <RouterRecommendationsPanel
          recommendations={recommendations}
          baseDivergence={0.5}
          currentDivergence={0.5}
          autoAdjustEnabled={autoAdjust}
          onToggleAutoAdjust={(on) => session.setForm({ routerAutoAdjust: on })}
          onOverridePillar={(level) => session.setDebateMode(debateModeFromDivergence(level))}
          onResetToBase={() => session.setDebateMode('balanced')}
        />
      )}
    </div>
  );
}
