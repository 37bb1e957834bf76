// The screen both trilogue strategies share: the configuration panel until the
// first turn, then the turns as rows (or tabs on a narrow window), the metrics
// and the next-turn card.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { modelAliasLabel } from '@core/debate/modelAliases';
import { debateModeFromDivergence } from '@core/debate/modes';
import { isSynthesisPseudoTurn, type SynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { getModelDisplayName } from '@core/models/catalogue';
import { formatMoney, formatNumber, labelColon } from '@core/localeFormat';
import type { Turn } from '@core/service/types';
import { currentAdaptiveMetrics, perModelFigures, sessionTotals } from '@core/session/metrics';
import { withProvisional } from '@core/session/turns';
import type { TrilogueVariantId } from '@core/trilogue/panel';
import { buildItemLookup, triloguePivot, type TrilogueItem } from '@core/trilogue/pivot';
import {
  allStepModels,
  analysisModelShown,
  analysisModelsOffered,
  analysisTurnsOf,
  evolutionData,
  sessionModels,
} from '@core/trilogue/session';
import { useSessionTopBarSlot } from '@state/frame/sessionTopBar';
import { useSettingsStore } from '@state/settings/settingsStore';
import { shownEntries } from '@state/views/session/engine';
import { createTrilogueSession } from '@state/views/session/trilogue';
import { Icon } from '@ui/kit';
import type { StrategyViewProps } from '@ui/views/StrategyViewPlaceholder';
import { AdaptiveMetricsChart } from '@ui/views/shared/AdaptiveMetricsChart';
import { RouterRecommendationsPanel } from '@ui/views/shared/RouterRecommendationsPanel';
import { ModelFacts, SessionFact } from '@ui/views/shared/SessionFacts';
import { SessionInfoLine } from '@ui/views/shared/SessionInfoLine';
import { SessionMetricsPanel } from '@ui/views/shared/SessionMetricsPanel';
import { VirtualizedTurnList } from '@ui/views/shared/VirtualizedTurnList';
import { preloadSessionLibraries } from '@ui/views/shared/sessionLibraries';
import { useDebateSession } from '@ui/views/shared/useDebateSession';
import { TrilogueConfigurationPanel } from './TrilogueConfigurationPanel';
import { TrilogueHeaderActions } from './TrilogueHeaderActions';
import { TrilogueNextTurnCard } from './TrilogueNextTurnCard';
import { TrilogueSynthesisRow, TrilogueTurnRow } from './TrilogueRows';
import { TrilogueTabbedLayout } from './TrilogueTabbedLayout';
import { countsBefore } from './rowCounts';
import { scrollNewestIntoView } from '@ui/views/shared/scrollToEntry';

const NARROW_BELOW_PX = 768;

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => globalThis.innerWidth ?? 1024);
  useEffect(() => {
    const onResize = () => setWidth(globalThis.innerWidth);
    globalThis.addEventListener?.('resize', onResize);
    return () => globalThis.removeEventListener?.('resize', onResize);
  }, []);
  return width;
}

const HIGHLIGHT_MS = { plain: 1500, adaptive: 3000 } as const;

const keptItems = new WeakMap<object, Map<string, TrilogueItem>>();

/** The answers last shown by a session's rows, kept so that an answer arriving draws no other cell again. */
function keptItemsOf(session: object): Map<string, TrilogueItem> {
  let kept = keptItems.get(session);
  if (!kept) keptItems.set(session, (kept = new Map()));
  return kept;
}

export function TrilogueView({
  variant,
  loadedSessionId,
  onResetSession,
}: StrategyViewProps & { variant: TrilogueVariantId }) {
  const { t, i18n } = useTranslation(['strategies', 'common', 'orchestration']);
  const adaptive = variant === 'adaptive';
  const keys = adaptive ? 'strategies:crossTrilogueAdaptive.view' : 'strategies:crossTrilogue.view';
  const icon = adaptive ? '/adaptive_trilogue.svg' : '/cross_trilogue.svg';
  const tag = adaptive ? '[CrossTrilogueAdaptiveView]' : '[CrossTrilogueView]';
  const session = useDebateSession((deps) => createTrilogueSession(variant, deps), loadedSessionId, tag);
  const own = useStore(session.store, (st) => st.turns);
  const provisional = useStore(session.store, (st) => st.provisional);
  const fallbacks = useStore(session.store, (st) => st.fallbacks);
  const activity = useStore(session.store, (st) => st.activity);
  const error = useStore(session.store, (st) => st.error);
  const loadingId = useStore(session.store, (st) => st.loading);
  const storedTotals = useStore(session.store, (st) => st.storedTotals);
  const sessionId = useStore(session.store, (st) => st.sessionId);
  const form = useStore(session.store, (st) => st.form);
  const models = useSettingsStore((st) => st.models);
  const width = useWindowWidth();
  const rows = useRef(new Map<number, HTMLElement>());
  const [highlighted, setHighlighted] = useState<number | null>(null);

  // ---- derived lists
  const trilogue = useMemo(() => own.filter((turn) => !isSynthesisPseudoTurn(turn)), [own]);
  const shown = useMemo(() => withProvisional(trilogue, provisional), [trilogue, provisional]);
  const analyses = useMemo(() => analysisTurnsOf(own), [own]);
  const list = useMemo(() => shownEntries({ turns: own, provisional }, null), [own, provisional]);
  const configuration = useMemo(() => session.adapter.configuration({ turns: own } as never), [session, own]);

  const columnOrder = useMemo(() => {
    if (!adaptive) return sessionModels(trilogue[0]);
    const first = sessionModels(shown[0], true);
    return first.length > 0 ? first : allStepModels(shown);
  }, [adaptive, trilogue, shown]);
  const pivot = useMemo(
    () => (shown.length > 0 ? triloguePivot(shown, columnOrder.length > 0 ? columnOrder : undefined) : null),
    [shown, columnOrder],
  );
  const getItem = useMemo(() => buildItemLookup(pivot, keptItemsOf(session)), [pivot, session]);
  const nameOf = useCallback((id: string) => getModelDisplayName(id, models), [models]);

  const cumulative = useMemo(() => sessionTotals(own, storedTotals), [own, storedTotals]);
  const figures = useMemo(() => perModelFigures(own), [own]);
  const evolution = useMemo(() => evolutionData(own.length > 0 ? own : shown), [own, shown]);
  const currentAdaptive = useMemo(() => (adaptive ? currentAdaptiveMetrics(shown) : null), [adaptive, shown]);

  // ---- analysis model: a default once the list is known, and always one the list offers
  useEffect(() => {
    if (models.length === 0) return;
    const next = analysisModelShown(form.analysisModelId, analysisModelsOffered(models, adaptive), {
      preferred: adaptive ? analyses[0]?.strategy_params?.synthesis_model_id : undefined,
      // The adaptive view proposes one from its second turn on.
      withDefault: !adaptive || shown.length >= 2,
    });
    if (next !== form.analysisModelId) session.setForm({ analysisModelId: next });
  }, [form.analysisModelId, models, adaptive, shown.length, analyses, session]);

  // ---- highlight and scrolling
  const highlightTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(highlightTimer.current ?? undefined), []);
  const register = useCallback((index: number, element: HTMLElement | null) => {
    if (element) rows.current.set(index, element);
    else rows.current.delete(index);
  }, []);
  const endRef = useRef<HTMLDivElement>(null);
  // The rows shown: a turn index the adaptive timeline repeats is shown once (the pivot merged them).
  const counts = useMemo(() => countsBefore(list), [list]);
  const timeline = useMemo(
    () => list.map((turn, position) => ({ turn, position })).filter(({ position }) => !counts[position].repeated),
    [list, counts],
  );
  const clickTurn = useCallback(
    (index: number) => {
      clearTimeout(highlightTimer.current ?? undefined);
      if (adaptive && highlighted === index) {
        setHighlighted(null);
        return;
      }
      setHighlighted(index);
      highlightTimer.current = setTimeout(() => setHighlighted(null), HIGHLIGHT_MS[variant]);
      // A row out of reach is not drawn: its place in the list is scrolled to instead.
      const entry = timeline.findIndex(({ turn }) => !isSynthesisPseudoTurn(turn) && turn.turn_index === index);
      const row =
        rows.current.get(index) ?? endRef.current?.parentElement?.querySelector(`[data-list-entry="${entry}"]`);
      row?.scrollIntoView?.({ behavior: 'smooth', block: adaptive ? 'center' : 'start' });
    },
    [adaptive, highlighted, variant, timeline],
  );
  useEffect(() => {
    if (list.length === 0) return;
    let stop = () => {};
    const timer = setTimeout(
      () => {
        const entries = endRef.current?.parentElement?.querySelectorAll<HTMLElement>('[data-turn-index]');
        const last = entries?.[entries.length - 1];
        // The new turn's start, under the sticky session line, not the middle of an answer.
        if (last) stop = scrollNewestIntoView(last);
      },
      !adaptive && provisional ? 150 : 300,
    );
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [list.length, adaptive ? null : provisional]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- header
  const hasSession = adaptive ? shown.length > 0 : trilogue.length > 0;
  const hasMetrics = cumulative.tokens_total_cumulative > 0;
  const slot = useMemo(
    () =>
      hasSession
        ? {
            strategyIconUrl: icon,
            strategyTitle: `${keys}.title`,
            strategyDescription: `${keys}.description`,
            hasTurns: true,
            hasMetrics,
            actionButtons: <TrilogueHeaderActions session={session} onResetSession={onResetSession} />,
          }
        : null,
    [hasSession, hasMetrics, icon, keys, session, onResetSession],
  );
  useSessionTopBarSlot(slot);

  // ---- which screen
  const launching = activity === 'launch';
  // Turns are on their way: the libraries their rows and charts draw with are fetched now.
  const turnsComing = hasSession || launching || provisional !== null;
  useEffect(() => {
    if (turnsComing) preloadSessionLibraries();
  }, [turnsComing]);
  const loading = adaptive && !hasSession && loadingId !== null;

  const selected = configuration?.selectedModels ?? [];
  const language = i18n.language || 'fr-FR';
  const format = (n: number) => formatNumber(n, language);
  const turnCount = adaptive
    ? shown.filter((turn) =>
        turn.cycles?.some((c) =>
          c.steps?.some((st) => Array.isArray(st.output_payload?.outputs) && st.output_payload.outputs.length > 0),
        ),
      ).length
    : trilogue.length;
  const modelLabels = selected.map((id) => `${modelAliasLabel(id, selected, t)}${labelColon(language)}${nameOf(id)}`);
  const facts = (
    <>
      <SessionFact>
        {t(`${keys}.messages.sessionTurnsOnly`, {
          turns: format(turnCount),
          count: turnCount,
          turnsPlural: turnCount > 1 ? 's' : '',
        })}
      </SessionFact>
      <ModelFacts labels={modelLabels} separator="•" />
      <SessionFact>
        {format(cumulative.tokens_total_cumulative)} tokens ({format(cumulative.tokens_in_cumulative)} in /{' '}
        {format(cumulative.tokens_out_cumulative)} out)
      </SessionFact>
      <SessionFact>
        {adaptive ? '' : `${t('strategies:crossTrilogue.view.messages.costLabel')} `}
        {formatMoney(cumulative.cost_eur_cumulative, language)}
      </SessionFact>
    </>
  );

  const nextTurnCard = (compact: boolean) =>
    configuration ? (
      <TrilogueNextTurnCard
        session={session}
        shownCount={shown.length}
        strategyCount={own.length}
        hasConfiguration
        compact={compact}
      />
    ) : null;

  const renderRow = (turn: Turn, position: number, counts: { debate: number; analyses: number }) => {
    if (isSynthesisPseudoTurn(turn)) {
      return (
        <TrilogueSynthesisRow
          key={`a-${position}`}
          turn={turn as unknown as SynthesisPseudoTurn}
          synthesisIndex={counts.analyses}
          onTurnClick={clickTurn}
          highlightedTurnIndex={highlighted}
          onRegisterRef={register}
          getModelDisplayName={nameOf}
          normalTurnsBeforeCount={counts.debate}
        />
      );
    }
    const index = turn.turn_index ?? 0;
    return (
      <TrilogueTurnRow
        key={`t-${index}-${position}`}
        turnIndex={index}
        modelIds={pivot?.model_ids ?? []}
        getItem={getItem}
        getModelDisplayName={nameOf}
        turn={turn}
        onTurnClick={clickTurn}
        highlightedTurnIndex={highlighted}
        onRegisterRef={register}
        displayNumber={counts.debate - 1}
        modelFallbacks={fallbacks}
      />
    );
  };

  return (
    <div
      data-main-scroll
      className="h-full overflow-auto px-3 pb-10"
      data-testid={`trilogue-view-${variant}`}
      aria-label={t(`${keys}.title`)}
    >
      <div className="mx-auto flex max-w-6xl flex-col gap-4">
        {loading ? (
          <div className="flex items-center justify-center gap-2 py-10 text-sm text-muted-foreground">
            <Icon role="spinner" className="h-4 w-4 animate-spin" />
            {t('strategies:crossTrilogue.view.messages.loadingSession')}
          </div>
        ) : (
          // Until the first turn is in, the panel keeps its entries, hidden once its answers stream in.
          trilogue.length === 0 && (
            <div hidden={hasSession}>
              <TrilogueConfigurationPanel
                variant={variant}
                launching={launching}
                error={hasSession ? null : error}
                onLaunch={(panelForm) => void session.launch(panelForm)}
              />
            </div>
          )
        )}
        {hasSession && (
          <>
            <SessionInfoLine
              strategyTitle={t(`${keys}.title`)}
              hasTurns
              hasMetrics={hasMetrics}
              sessionInfoChildren={facts}
            />
            {adaptive && width < NARROW_BELOW_PX ? (
              <TrilogueTabbedLayout
                modelIds={pivot?.model_ids ?? []}
                displayTimeline={list}
                getItemForTurn={getItem}
                getModelDisplayName={nameOf}
                onTurnClick={clickTurn}
                highlightedTurnIndex={highlighted}
                modelFallbacks={fallbacks}
                nextTurnCard={nextTurnCard(true)}
              />
            ) : (
              <>
                <div data-testid="trilogue-rows">
                  <VirtualizedTurnList
                    turns={timeline}
                    listKey={sessionId}
                    spacing={24}
                    renderTurn={({ turn, position }) => {
                      const shownTurn = isSynthesisPseudoTurn(turn)
                        ? turn
                        : (shown.find((x) => x.turn_index === turn.turn_index) ?? turn);
                      return renderRow(shownTurn, position, counts[position]);
                    }}
                  />
                  <div ref={endRef} />
                </div>
                {adaptive && configuration && <AdaptiveMetricsChart turns={shown} />}
                {hasMetrics && (
                  <SessionMetricsPanel
                    cumulativeMetrics={cumulative}
                    tokensPerModel={figures.models.tokens_per_model}
                    tokensInPerModel={figures.models.tokens_in_per_model}
                    tokensOutPerModel={figures.models.tokens_out_per_model}
                    costPerModel={figures.models.cost_per_model}
                    simple={
                      adaptive
                        ? false
                        : cumulative.tokens_total_cumulative_summaries <= 0 &&
                          cumulative.tokens_total_cumulative_syntheses <= 0
                    }
                    synthesisTokensPerModel={adaptive ? figures.analyses.tokens : undefined}
                    synthesisCostPerModel={adaptive ? figures.analyses.cost : undefined}
                    evolutionData={evolution}
                    modelIds={adaptive ? pivot?.model_ids : undefined}
                  />
                )}
                {adaptive && configuration && (currentAdaptive?.router_recommendations?.length ?? 0) > 0 && (
                  <RouterRecommendationsPanel
                    recommendations={currentAdaptive?.router_recommendations ?? []}
                    baseDivergence={configuration.divergenceLevel || 0.5}
                    currentDivergence={currentAdaptive?.divergence_adjusted ?? (configuration.divergenceLevel || 0.5)}
                    autoAdjustEnabled={form.routerAutoAdjust}
                    onToggleAutoAdjust={(on) => session.setForm({ routerAutoAdjust: on })}
                    onOverridePillar={(level) => session.setForm({ debateMode: debateModeFromDivergence(level) })}
                    onResetToBase={() =>
                      session.setForm({ debateMode: debateModeFromDivergence(configuration.divergenceLevel || 0.5) })
                    }
                  />
                )}
                {nextTurnCard(false)}
              </>
            )}
          </>
        )}
      </div>
    </div>
  );
}
