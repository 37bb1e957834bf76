// The screen both trilogue strategies share: the configuration panel until the
// first turn, then the turns as rows (or tabs on a narrow window), the metrics
// and the next-turn card.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { modelAliasLabel } from '@core/debate/modelAliases';
import { isSynthesisPseudoTurn, type SynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { computeCumulativeMetricsFromTurns, extractAdaptiveMetrics } from '@core/debate/turnMetrics';
import { getModelDisplayName, LOCAL_PROVIDER_ID } from '@core/models/catalogue';
import { formatMoney, formatNumber, labelColon } from '@core/localeFormat';
import type { Turn } from '@core/service/types';
import { calculateMetricsFromTurns } from '@core/sessions/metrics';
import { buildItemLookup, triloguePivot } from '@core/trilogue/pivot';
import {
  allStepModels,
  analysisCostsPerModel,
  analysisTurnsOf,
  cumulativeOfList,
  displayList,
  evolutionData,
  sessionCost,
  sessionModels,
  strategyTurns,
  uniqueTrilogueTurns,
  withProvisional,
} from '@core/trilogue/session';
import { useSessionTopBarSlot } from '@state/frame/sessionTopBar';
import { useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import { useSettingsStore } from '@state/settings/settingsStore';
import { createTrilogueSession, type TrilogueVariant } from '@state/views/trilogueSession';
import { Icon } from '@ui/kit';
import type { StrategyViewProps } from '@ui/views/StrategyViewPlaceholder';
import { AdaptiveMetricsChart } from '@ui/views/shared/AdaptiveMetricsChart';
import { RouterRecommendationsPanel } from '@ui/views/shared/RouterRecommendationsPanel';
import { SessionInfoLine } from '@ui/views/shared/SessionInfoLine';
import { SessionMetricsPanel } from '@ui/views/shared/SessionMetricsPanel';
import { preloadSessionLibraries } from '@ui/views/shared/sessionLibraries';
import { TrilogueConfigurationPanel } from './TrilogueConfigurationPanel';
import { TrilogueHeaderActions } from './TrilogueHeaderActions';
import { TrilogueNextTurnCard } from './TrilogueNextTurnCard';
import { TrilogueSynthesisRow, TrilogueTurnRow } from './TrilogueRows';
import { TrilogueTabbedLayout } from './TrilogueTabbedLayout';
import { countsBefore } from './rowCounts';
import { scrollEntryIntoView } from '@ui/views/shared/scrollToEntry';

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

export function TrilogueView({
  variant,
  loadedSessionId,
  onResetSession,
}: StrategyViewProps & { variant: TrilogueVariant }) {
  const { t, i18n } = useTranslation(['strategies', 'common', 'orchestration']);
  const adaptive = variant === 'adaptive';
  const keys = adaptive ? 'strategies:crossTrilogueAdaptive.view' : 'strategies:crossTrilogue.view';
  const icon = adaptive ? '/adaptive_trilogue.svg' : '/cross_trilogue.svg';
  const [session] = useState(() => createTrilogueSession(variant, loadedSessionId));
  const s = useStore(session.local);
  const storeTurns = useOrchestrationStore((st) => st.turns);
  const models = useSettingsStore((st) => st.models);
  const width = useWindowWidth();
  const rows = useRef(new Map<number, HTMLElement>());

  useEffect(() => {
    session.attach();
    return () => session.dispose();
  }, [session]);
  useEffect(() => {
    void session.load(loadedSessionId);
  }, [session, loadedSessionId]);

  // ---- derived lists
  const own = useMemo(() => strategyTurns(storeTurns, session.strategyId), [storeTurns, session.strategyId]);
  const trilogue = useMemo(
    () => (adaptive ? own.filter((turn) => !isSynthesisPseudoTurn(turn)) : uniqueTrilogueTurns(own)),
    [own, adaptive],
  );
  const shown = useMemo(() => withProvisional(trilogue, s.provisional), [trilogue, s.provisional]);
  const analyses = useMemo(() => analysisTurnsOf(own), [own]);
  const list = useMemo(() => {
    if (!adaptive) return displayList(shown, analyses);
    const provisional = s.provisional;
    return provisional && !own.some((turn) => turn.turn_index === provisional.turn_index) ? [...own, provisional] : own;
  }, [adaptive, shown, analyses, own, s.provisional]);
  const configuration = useMemo(() => session.configuration(), [session, own, s.provisional]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => session.takeSettingsFrom(configuration), [session, configuration]);

  const columnOrder = useMemo(() => {
    if (!adaptive) return sessionModels(trilogue[0]);
    const first = sessionModels(shown[0], true);
    return first.length > 0 ? first : allStepModels(shown);
  }, [adaptive, trilogue, shown]);
  const pivot = useMemo(
    () => (shown.length > 0 ? triloguePivot(shown, columnOrder.length > 0 ? columnOrder : undefined) : null),
    [shown, columnOrder],
  );
  const getItem = useMemo(() => buildItemLookup(pivot), [pivot]);
  const nameOf = useCallback((id: string) => getModelDisplayName(id, models), [models]);

  const cumulative = useMemo(
    () =>
      adaptive
        ? computeCumulativeMetricsFromTurns(own.length > 0 ? own : shown)
        : cumulativeOfList(list.length > 0 ? list : trilogue),
    [adaptive, own, shown, list, trilogue],
  );
  const perModel = useMemo(() => calculateMetricsFromTurns(adaptive ? shown : list), [adaptive, shown, list]);
  const evolution = useMemo(
    () => evolutionData(adaptive ? (own.length > 0 ? own : shown) : list),
    [adaptive, own, shown, list],
  );
  const analysisCosts = useMemo(() => analysisCostsPerModel(analyses), [analyses]);
  const currentAdaptive = useMemo(
    () => (adaptive ? (extractAdaptiveMetrics(shown[shown.length - 1]) ?? null) : null),
    [adaptive, shown],
  );

  // ---- save status between saves
  useEffect(
    () => session.refreshSaveStatus(),
    [session, trilogue.length, analyses.length, s.savedSnapshot, s.saveStatus],
  );

  // ---- analysis model default
  useEffect(() => {
    if (s.analysisModelId || models.length === 0) return;
    if (adaptive && shown.length < 2) return;
    const enabled = models.filter((m) => m.enabled);
    const fromFirst = analyses[0]?.strategy_params?.synthesis_model_id;
    const chosen =
      (adaptive && typeof fromFirst === 'string' && enabled.some((m) => m.id === fromFirst) ? fromFirst : undefined) ??
      enabled.find((m) => m.provider !== LOCAL_PROVIDER_ID)?.id;
    if (chosen) session.set({ analysisModelId: chosen });
  }, [s.analysisModelId, models, adaptive, shown.length, analyses, session]);

  // ---- scrolling
  const register = useCallback((index: number, element: HTMLElement | null) => {
    if (element) rows.current.set(index, element);
    else rows.current.delete(index);
  }, []);
  const clickTurn = useCallback(
    (index: number) => {
      session.clickTurn(index);
      rows.current.get(index)?.scrollIntoView?.({ behavior: 'smooth', block: adaptive ? 'center' : 'start' });
    },
    [session, adaptive],
  );
  const endRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (list.length === 0) return;
    let stop = () => {};
    const timer = setTimeout(
      () => {
        const entries = endRef.current?.parentElement?.querySelectorAll<HTMLElement>('[data-turn-index]');
        const last = entries?.[entries.length - 1];
        // The new turn's start, under the sticky session line, not the middle of an answer.
        if (last) stop = scrollEntryIntoView(last);
      },
      !adaptive && s.provisional ? 150 : 300,
    );
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [list.length, adaptive ? null : s.provisional]); // eslint-disable-line react-hooks/exhaustive-deps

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
  const firstTurnRunning = adaptive && trilogue.length === 0 && s.provisional !== null;
  const showPanel = !hasSession || firstTurnRunning;
  // Turns are on their way: the libraries their rows and charts draw with are fetched now.
  const turnsComing = hasSession || s.initialising || s.provisional !== null;
  useEffect(() => {
    if (turnsComing) preloadSessionLibraries();
  }, [turnsComing]);
  const loading = adaptive && !hasSession && s.loadPending !== null;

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
  const modelsText = selected
    .map((id) => `${modelAliasLabel(id, selected, t)}${labelColon(language)}${nameOf(id)}`)
    .join(' • ');
  const facts = (
    <>
      <span>
        {t(`${keys}.messages.sessionTurnsOnly`, {
          turns: format(turnCount),
          count: turnCount,
          turnsPlural: turnCount > 1 ? 's' : '',
        })}
      </span>
      <span>|</span>
      <span data-fact="models" title={modelsText}>
        {modelsText}
      </span>
      <span>|</span>
      <span>
        {format(cumulative.tokens_total_cumulative)} tokens ({format(cumulative.tokens_in_cumulative)} in /{' '}
        {format(cumulative.tokens_out_cumulative)} out)
      </span>
      <span>|</span>
      <span>
        {adaptive ? '' : `${t('strategies:crossTrilogue.view.messages.costLabel')} `}
        {formatMoney(adaptive ? sessionCost(cumulative) : cumulative.cost_eur_cumulative, language)}
      </span>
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
          highlightedTurnIndex={s.highlighted}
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
        highlightedTurnIndex={s.highlighted}
        onRegisterRef={register}
        displayNumber={counts.debate - 1}
        modelFallbacks={s.fallbacks}
      />
    );
  };

  const counts = countsBefore(list);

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
          // The panel stays mounted during an adaptive first turn so that a failure finds its entries.
          <div hidden={!showPanel}>
            {(showPanel || firstTurnRunning) && (
              <TrilogueConfigurationPanel
                variant={variant}
                sessionId={s.sessionId}
                isInitializing={s.initialising}
                onInitialTurnStart={() => session.set({ initialising: true })}
                onRequestInitialTurn={(request) => session.runFirstTurn(request)}
                onConfigurationComplete={() => session.set({ initialising: false })}
              />
            )}
          </div>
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
                highlightedTurnIndex={s.highlighted}
                modelFallbacks={s.fallbacks}
                nextTurnCard={nextTurnCard(true)}
              />
            ) : (
              <>
                <div className="flex flex-col gap-6" data-testid="trilogue-rows">
                  {list.map((turn, position) => {
                    const count = counts[position];
                    // The adaptive timeline keeps duplicates in the store; the pivot merged them.
                    if (count.repeated) return null;
                    const shownTurn = isSynthesisPseudoTurn(turn)
                      ? turn
                      : (shown.find((x) => x.turn_index === turn.turn_index) ?? turn);
                    return renderRow(shownTurn, position, count);
                  })}
                  <div ref={endRef} />
                </div>
                {adaptive && configuration && <AdaptiveMetricsChart turns={shown} />}
                {hasMetrics && (
                  <SessionMetricsPanel
                    cumulativeMetrics={cumulative}
                    tokensPerModel={perModel.tokens_per_model}
                    tokensInPerModel={perModel.tokens_in_per_model}
                    tokensOutPerModel={perModel.tokens_out_per_model}
                    costPerModel={perModel.cost_per_model}
                    simple={
                      adaptive
                        ? false
                        : cumulative.tokens_total_cumulative_summaries <= 0 &&
                          cumulative.tokens_total_cumulative_syntheses <= 0
                    }
                    synthesisTokensPerModel={adaptive ? analysisCosts.tokens : undefined}
                    synthesisCostPerModel={adaptive ? analysisCosts.cost : undefined}
                    evolutionData={evolution}
                    modelIds={adaptive ? pivot?.model_ids : undefined}
                  />
                )}
                {adaptive && configuration && (currentAdaptive?.router_recommendations?.length ?? 0) > 0 && (
                  <RouterRecommendationsPanel
                    recommendations={currentAdaptive?.router_recommendations ?? []}
                    baseDivergence={configuration.divergenceLevel || 0.5}
                    currentDivergence={currentAdaptive?.divergence_adjusted ?? (configuration.divergenceLevel || 0.5)}
                    autoAdjustEnabled={s.routerAutoAdjust}
                    onToggleAutoAdjust={(on) => session.set({ routerAutoAdjust: on })}
                    onOverridePillar={(level) => session.forceLevel(level)}
                    onResetToBase={() => session.forceLevel(configuration.divergenceLevel || 0.5)}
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
