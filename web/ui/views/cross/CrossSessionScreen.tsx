// The face of a cross dialogue once a session exists: its turns as they stream in,
// its metrics, and the card of the next turn with intervention, analysis and cancel.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import {
  debateModes,
  debateModeLabelKeys,
  synthesisModeIconUrl,
  SYNTHESIS_SEPARATOR_VALUE,
  normalizeSynthesisMode,
} from '@core/debate/modes';
import { isSynthesisPseudoTurn, type SynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { extractTurnMetrics } from '@core/debate/turnMetrics';
import { sessionTotals } from '@core/session/metrics';
import { modelAliasLabel, modelLabelWithAlias } from '@core/debate/modelAliases';
import { getModelDisplayName } from '@core/models/catalogue';
import { isProviderHeaderValue } from '@core/models/pricing';
import type { Turn } from '@core/service/types';
import { describeStoredError } from '@i18n/storedErrors';
import { numberedEntries } from '@state/views/session/engine';
import type { CrossSession } from '@state/views/session/crossDialogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Button, Icon, Select } from '@ui/kit';
import { ModelPicker } from '@ui/settings/ModelPicker';
import { DebateModeSelector } from '@ui/views/shared/DebateModeSelector';
import { SessionInfoLine } from '@ui/views/shared/SessionInfoLine';
import { SaveFailureNotice } from '@ui/views/shared/SaveFailureNotice';
import { SessionLaunchingCard } from '@ui/views/shared/SessionLaunchingCard';
import { preloadSessionLibraries } from '@ui/views/shared/sessionLibraries';
import {
  AnalysisSection,
  analysisTooltipModes,
  CancelLastTurnButton,
  InterventionBox,
  LaunchButton,
  NextTurnCard,
  NextTurnError,
  synthesisModeOptions,
  useInterventionToggle,
} from '@ui/views/shared/NextTurnPieces';
import { SynthesisTemperatureInline } from '@ui/views/shared/SynthesisTemperatureInline';
import { TurnCard } from '@ui/views/shared/TurnCard';
import { VirtualizedTurnList } from '@ui/views/shared/VirtualizedTurnList';
import { scrollNewestIntoView } from '@ui/views/shared/scrollToEntry';
import { useServiceDown } from '@ui/views/shared/useServiceDown';
import { AnalysisCard } from './AnalysisCard';
import { CrossMetricsBlock } from './CrossMetricsBlock';
import { CrossSessionFacts } from './CrossSessionFacts';

const turnMetrics = new WeakMap<Turn, ReturnType<typeof extractTurnMetrics>>();

/** A turn's figures, worked out once per turn: a card drawn again gets the same object. */
function turnMetricsOf(turn: Turn) {
  let found = turnMetrics.get(turn);
  if (!found) turnMetrics.set(turn, (found = extractTurnMetrics(turn)));
  return found;
}

/** A listed entry with what its card shows beside the turn: its counts and whether it is the last. */
interface ShownEntry {
  turn: Turn;
  debate: number;
  analyses: number;
  last: boolean;
}

const listedEntries = new WeakMap<Turn, ShownEntry>();

/**
 * The entry of a turn, the same object while what its card shows is: a turn starting
 * or an answer arriving draws no other card again.
 */
function shownEntryOf(turn: Turn, { debate, analyses }: { debate: number; analyses: number }, last: boolean) {
  const found = listedEntries.get(turn);
  if (found && found.debate === debate && found.analyses === analyses && found.last === last) return found;
  const entry = { turn, debate, analyses, last };
  listedEntries.set(turn, entry);
  return entry;
}

/** Runs `then` once the next frame has been painted; gives the function that cancels it. */
function afterNextPaint(then: () => void): () => void {
  if (typeof requestAnimationFrame !== 'function') {
    const timer = setTimeout(then, 0);
    return () => clearTimeout(timer);
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => (timer = setTimeout(then, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

export function CrossSessionScreen({ session }: { session: CrossSession }) {
  const serviceDown = useServiceDown();
  const { t } = useTranslation(['strategies', 'common', 'errors', 'orchestration']);
  const { variant } = session;
  const adaptive = variant.id === 'adaptive';
  const keys = variant.keys;
  const turns = useStore(session.store, (s) => s.turns);
  const storedTotals = useStore(session.store, (s) => s.storedTotals);
  const config = useStore(session.store, (s) => s.config);
  const activity = useStore(session.store, (s) => s.activity);
  const lastError = useStore(session.store, (s) => s.error);
  const saveFailure = useStore(session.store, (s) => s.saveFailure);
  const streamingTurn = useStore(session.store, (s) => s.provisional);
  const form = useStore(session.store, (s) => s.form);
  const sessionId = useStore(session.store, (s) => s.sessionId);
  const metrics = useMemo(() => sessionTotals(turns, storedTotals), [turns, storedTotals]);
  const isInitializing = activity === 'launch';
  const restoring = activity === 'restore' || activity === 'load';
  const models = useSettingsStore((s) => s.models);
  const webSearch = useSettingsStore((s) => s.useWebSearchForSession);
  const globalSynthesisParams = useSettingsStore((s) => s.synthesisGenerationParams);
  const listEndRef = useRef<HTMLDivElement>(null);
  const actionsRef = useRef<HTMLDivElement>(null);
  const [interventionOpen, toggleIntervention] = useInterventionToggle(actionsRef, () =>
    session.setForm({ intervention: '', focusOnly: false }),
  );

  // Each entry with what the whole session holds before it: its number and the analysis card's counts.
  const entries = useMemo(() => {
    const { entries: listed, before } = numberedEntries(
      { turns, provisional: streamingTurn },
      session.adapter.shownCap,
    );
    return listed.map((turn, i) =>
      shownEntryOf(turn, before[i] ?? { debate: 0, analyses: 0 }, i === listed.length - 1),
    );
  }, [turns, streamingTurn, session]);
  const provisional = streamingTurn !== null;
  const deleting = activity === 'cancel';
  const analysing = activity === 'analysis';
  const continuing = activity === 'continue';
  const busy = activity !== 'idle';
  const selected = config?.selectedModels ?? (adaptive ? form.selectedModels : []);

  // The turns' Markdown and the metrics charts are fetched as the session appears, before its first card needs them.
  useEffect(preloadSessionLibraries, []);

  // A new entry scrolls into view, its header under the sticky session line. A
  // session put on screen shows its end from its first frame: the list places it.
  const shownSession = useRef<string | null>(null);
  useEffect(() => {
    const opened = shownSession.current !== sessionId;
    shownSession.current = sessionId;
    if (opened && entries.length > 1) return;
    let stop = () => {};
    const timer = setTimeout(() => {
      const cards = listEndRef.current?.parentElement?.querySelectorAll<HTMLElement>('[data-turn-entry]');
      const last = cards?.[cards.length - 1];
      if (last) stop = scrollNewestIntoView(last);
    }, 300);
    return () => {
      clearTimeout(timer);
      stop();
    };
  }, [entries.length, sessionId]);

  const analysisModels = models.filter((m) => m.enabled && (adaptive ? m.modelType !== 'dialogue' : true));
  const modeOptions = synthesisModeOptions((mode) => t(`strategies:crossDialogueAdaptive.view.synthesisModes.${mode}`));

  const entryCount = entries.length;
  // Kept the same while the configuration is: each entry carries what its card shows, so that only the
  // cards whose entry changed are drawn again.
  const renderTurn = useCallback(
    ({ turn, debate, analyses, last }: ShownEntry) => {
      let card: ReactNode;
      if (isSynthesisPseudoTurn(turn)) {
        const pseudo = turn as unknown as SynthesisPseudoTurn;
        card =
          !pseudo.strategy_params.synthesis_text || !pseudo.strategy_params.synthesis_model_id ? null : (
            <AnalysisCard turn={pseudo} adaptive={adaptive} analysesBefore={analyses} turnsBefore={debate} />
          );
      } else if (!config) {
        card = (
          <div className="rounded-md bg-muted p-3 text-sm text-muted-foreground">
            {t('orchestration:loading.configuration')}
          </div>
        );
      } else {
        card = (
          <TurnCard
            turn={turn}
            isInitialTurn={turn.turn_index === 0}
            config={config}
            metrics={turnMetricsOf(turn)}
            displayNumber={debate}
          />
        );
      }
      // The last entry's border is only unpainted: a border taken away would narrow the card and lay out its text anew.
      return (
        <div
          data-turn-entry
          className={last ? 'border-l-2 border-transparent pl-3' : 'border-l-2 border-[#e0dee1] pl-3'}
        >
          {card}
        </div>
      );
    },
    [config, adaptive, t],
  );

  // An opened session draws its turns in its first frame; what lies below them (the metrics, the next turn) in the next.
  const [paintedSession, setPaintedSession] = useState<string | null>(null);
  const opening = paintedSession !== sessionId;
  useEffect(() => {
    if (!opening) return;
    return afterNextPaint(() => setPaintedSession(sessionId));
  }, [opening, sessionId]);
  const belowShown = !opening || entryCount <= 1;

  const launchFailed = entries.length === 0 && !isInitializing && !provisional && lastError !== null;
  const loadingKey = adaptive
    ? 'strategies:crossDialogueAdaptive.view.messages.loadingTurn'
    : 'strategies:crossDialogue.view.messages.turnInProgress';
  const hasTurn = turns.some((turn) => !isSynthesisPseudoTurn(turn));
  const cancelDisabled = serviceDown || busy || provisional;
  // A failed first turn leaves no turn to continue from.
  const continueDisabled = serviceDown || busy || provisional || !config || !hasTurn;
  const analysisReady = entries.length >= 2;
  const analysisDisabled = serviceDown || !form.analysisModelId || busy || provisional || !analysisReady || !hasTurn;

  return (
    <div className="flex flex-col gap-4" data-testid={`cross-session-${variant.id}`}>
      <SessionInfoLine
        strategyTitle={t(`${keys}.title`)}
        hasTurns={turns.length > 0}
        hasMetrics={metrics.tokens_total_cumulative > 0}
        sessionInfoChildren={<CrossSessionFacts session={session} />}
      />

      {entries.length === 0 ? (
        <SessionLaunchingCard
          modelEntries={selected.map((id) => ({
            label: modelAliasLabel(id, selected, t),
            name: getModelDisplayName(id, models),
          }))}
          webSearch={webSearch}
          debateModeLabel={adaptive ? t(debateModeLabelKeys[form.debateMode]) : undefined}
          isLoading={isInitializing || provisional}
          turnInProgressKey={loadingKey}
          launchLabelKey={`${keys}.messages.launchDialogue`}
        />
      ) : (
        <div style={{ minHeight: 400 }} data-testid="cross-turn-list">
          <VirtualizedTurnList turns={entries} spacing={16} listKey={sessionId} renderTurn={renderTurn} />
          {isInitializing && (
            <div className="flex items-center gap-2 p-3 text-sm text-muted-foreground">
              <Icon role="spinner" className="h-4 w-4 animate-spin" />
              {t(loadingKey)}
            </div>
          )}
          <div ref={listEndRef} />
        </div>
      )}

      {belowShown && turns.length > 0 && <CrossMetricsBlock session={session} />}

      <NextTurnCard
        hidden={!belowShown}
        testId="cross-next-turn"
        title={t(`${keys}.labels.nextTurn`)}
        debateMode={
          adaptive && (
            <DebateModeSelector
              value={form.debateMode}
              onValueChange={(mode) => session.setDebateMode(mode)}
              disabled={form.focusOnly}
              label={t('strategies:crossDialogueAdaptive.view.labels.debateMode')}
              tooltipTitle={t('strategies:crossDialogueAdaptive.view.debateModes.tooltip.title')}
              tooltipModes={debateModes.map((mode) => ({
                name: t(`strategies:crossDialogueAdaptive.view.debateModes.tooltip.${mode}.label`),
                description: t(`strategies:crossDialogueAdaptive.view.debateModes.tooltip.${mode}.description`),
              }))}
            />
          )
        }
      >
        <SaveFailureNotice failure={saveFailure} />
        {lastError && <NextTurnError testId="cross-error">{describeStoredError(lastError, t)}</NextTurnError>}
        {launchFailed && (
          <div className="flex flex-wrap gap-2" data-testid="cross-launch-failed">
            <Button variant="launch" onClick={() => void session.launch()} data-testid="cross-retry-launch">
              <Icon role="refresh" className="h-4 w-4" />
              {t('strategies:crossDialogue.view.actions.retryLaunch')}
            </Button>
            <Button variant="outline" onClick={() => session.backToConfiguration()} data-testid="cross-back-to-config">
              <Icon role="arrowLeft" className="h-4 w-4" />
              {t('strategies:crossDialogue.view.actions.backToConfiguration')}
            </Button>
          </div>
        )}

        {entries.length > 0 && (
          <InterventionBox
            testIdPrefix="cross"
            label={t(`${keys}.labels.userIntervention`)}
            guidance={t(`${keys}.messages.guidanceTooltip`)}
            headerTooltips
            open={interventionOpen}
            onToggle={toggleIntervention}
            toggleLabel={
              interventionOpen
                ? adaptive
                  ? t(`${keys}.messages.generationParams.hide`)
                  : t('common:actions.hide')
                : adaptive
                  ? t(`${keys}.messages.generationParams.show`)
                  : t('common:actions.show')
            }
            value={form.intervention}
            onChange={(text) => session.setForm({ intervention: text })}
            placeholder={
              adaptive
                ? t(`${keys}.messages.interventionPlaceholder`)
                : t('strategies:crossDialogue.view.placeholders.userIntervention')
            }
            focus={{
              checked: form.focusOnly,
              onChange: (on) => session.setForm({ focusOnly: on }),
              label: t(`${keys}.messages.focusToggleLabel`),
              tooltip: t(`${keys}.messages.focusToggleTooltip`),
            }}
          />
        )}

        <div ref={actionsRef} className="flex items-center gap-2">
          {entries.length > 1 && (
            <CancelLastTurnButton
              testId="cross-cancel-last"
              disabled={cancelDisabled}
              deleting={deleting}
              onCancel={() => void session.cancelLastTurn()}
            />
          )}
          <LaunchButton
            testId="cross-continue"
            className="flex-1"
            disabled={continueDisabled}
            restoring={restoring}
            busy={continuing || (!adaptive && provisional)}
            busyLabel={t('strategies:crossDialogue.view.messages.turnInProgress')}
            label={t('strategies:crossDialogue.view.messages.continueDialogue')}
            onClick={() => void session.continueTurn()}
          />
        </div>

        {(adaptive ? entries.length >= 2 : entries.length >= 1) && (
          <AnalysisSection
            testId="cross-analysis-section"
            headerTooltips
            tooltipTitle={t(`${keys}.synthesisModesTooltipTitle`, "Modes d'analyse")}
            modes={analysisTooltipModes.map((mode) => ({
              name: t(`strategies:crossDialogueAdaptive.view.synthesisModes.${mode}`),
              description: adaptive
                ? t(`strategies:crossDialogueAdaptive.view.messages.synthesisModeTooltips.${mode}`)
                : t(`strategies:crossDialogue.view.synthesisModeTooltips.${mode}`),
              icon: synthesisModeIconUrl(mode),
            }))}
          >
            {!adaptive && !analysisReady && (
              <p className="text-xs text-muted-foreground">
                {t(
                  'strategies:crossDialogue.view.messages.synthesisMinTwoTurns',
                  'La synthèse et l’analyse sont disponibles à partir du 2e tour (après au moins une réponse de chaque modèle).',
                )}
              </p>
            )}
            <div className="flex flex-wrap items-center gap-2">
              <ModelPicker
                className="max-w-xs"
                models={analysisModels}
                value={form.analysisModelId}
                onValueChange={(id) =>
                  session.setForm({ analysisModelId: !id || isProviderHeaderValue(id) ? null : id })
                }
                placeholder={t('common:placeholders.selectModelPrompt')}
                showWebBadge={false}
                showReasoningBadge
                includeOllama={false}
                disabled={restoring || analysing || provisional || !analysisReady}
                getModelLabel={(id) =>
                  adaptive
                    ? modelLabelWithAlias(id, selected, config?.anonymizationEnabled ?? false, models, t)
                    : getModelDisplayName(id, models)
                }
              />
              <Select
                options={modeOptions}
                value={form.analysisMode}
                onValueChange={(mode) => {
                  if (mode !== SYNTHESIS_SEPARATOR_VALUE)
                    session.setForm({ analysisMode: normalizeSynthesisMode(mode) });
                }}
                disabled={restoring || analysing || provisional || !analysisReady}
                className="w-[220px]"
                aria-label={t('orchestration:synthesisSectionTitle', "Génération d'analyse")}
              />
              <SynthesisTemperatureInline
                modelId={form.analysisModelId}
                mode={form.analysisMode}
                globalParams={globalSynthesisParams}
                sessionParams={form.sessionSynthesisParams}
                onSessionParamsChange={(next) => session.setForm({ sessionSynthesisParams: next })}
                disabled={restoring || analysing || provisional || !analysisReady}
              />
              <LaunchButton
                testId="cross-analyse"
                disabled={analysisDisabled}
                restoring={restoring}
                restoringTitle={false}
                busy={analysing}
                busyLabel={
                  adaptive
                    ? t('strategies:crossDialogueAdaptive.view.actions.generating')
                    : t('strategies:crossDialogue.view.messages.generatingSynthesis')
                }
                label={
                  adaptive
                    ? t('strategies:crossDialogueAdaptive.view.actions.generateButton')
                    : t('strategies:crossDialogue.view.messages.generateButton')
                }
                onClick={() => void session.analyse()}
              />
            </div>
          </AnalysisSection>
        )}
      </NextTurnCard>
    </div>
  );
}
