// The session of a cross dialogue screen: launch, continue, analysis, cancel, save,
// load and the two resets, over the view store and the local service. One instance
// per mounted screen; the screen renders its `local` store.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { i18n, currentLanguage } from '@i18n';
import { describeStoredError } from '@i18n/storedErrors';
import {
  adaptiveVariant,
  buildAnalysisRequest,
  buildContinueRequest,
  buildLaunchRequest,
  buildProvisionalTurn,
  checkLaunch,
  configFromForm,
  configFromFirstEntry,
  configFromTurnParams,
  continueEnableSummary,
  continueSummaryModel,
  continueSummaryTokens,
  CONTINUE_TIMEOUT_MS,
  highestTurnIndex,
  isLostStateError,
  listTurns,
  plainModelsNotAvailableText,
  ProvisionalTurnLifetime,
  strategyStateOfResult,
  type CrossConfig,
  type CrossForm,
  type CrossVariant,
  type RequestContext,
} from '@core/debate/crossDialogue';
import {
  buildCrossSnapshot,
  cumulativeAfterTurn,
  loadCrossSnapshot,
  mergeAnalyses,
  saveOutcome,
  storedEnableSummary,
  totalCost,
  viewConfigFromStored,
  type SaveOutcome,
  type SaveStatus,
} from '@core/debate/crossSessionRecords';
import { isDebateMode, normalizeDebateMode, type DebateMode } from '@core/debate/modes';
import { countDebateTurns, isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { generateSessionId, isSessionDirty, describeRestoreError } from '@core/debate/sessionUtils';
import { hasTurnErrors, turnErrorMessage } from '@core/debate/turnErrors';
import {
  computeCumulativeMetricsFromTurns,
  emptyCumulativeMetrics,
  extractAdaptiveMetrics,
  extractCumulativeMetrics,
  extractConfigFromTurn,
} from '@core/debate/turnMetrics';
import { orchestrationErrorCodes, type TranslateFn } from '@core/service/errors';
import { truncateResponseTextsForLogging } from '@core/service/logging';
import { backendApi, restoreSession } from '@core/service/sessions';
import { ORCHESTRATION_RUN_TIMEOUT_MS, runOrchestrationStream } from '@core/service/stream';
import type {
  OrchestratorResult,
  RunRequest,
  StrategySpecificState,
  StreamedModelResponse,
  Turn,
} from '@core/service/types';
import { recalculateSnapshotMetrics } from '@core/sessions/metrics';
import { sessionStorageAdapter } from '@core/sessions/sessionStorageAdapter';
import type { SessionSnapshot, SynthesisRecord } from '@core/sessions/types';
import { loadSessionUnified, loadSessionUnifiedAsync, saveSessionAndVerify } from '@state/sessions/sessionLoaders';
import { deleteLastTurn } from '@state/sessions/sessionRestore';
import { useMetricsStore } from '@state/sessions/useMetricsStore';
import { useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import { useSessionStore } from '@state/sessions/useSessionStore';
import { collectRunApiKeys } from '@state/settings/runKeys';
import { collectSessionKeys, logRunRequest, runContext } from '@state/views/runContext';
import { useSettingsStore, type SettingsState } from '@state/settings/settingsStore';
import {
  upsertTurnByIndex,
  useCrossDialogueAdaptiveStore,
  useCrossDialogueStore,
  type CrossDialogueAdaptiveState,
  type CrossDialogueState,
} from './crossDialogueStores';

export const SAVE_STATUS_HOLD_MS = 2000;
export const SESSION_RESTORE_ID_KEY = 'quillastro-restore-session-id';

/** The service and storage calls a session makes; tests replace them. */
export interface CrossSessionDeps {
  runStream: typeof runOrchestrationStream;
  restoreSession: typeof restoreSession;
  deleteLastTurn: typeof deleteLastTurn;
  collectKeys: typeof collectRunApiKeys;
  saveSession: (snapshot: SessionSnapshot) => Promise<void>;
  getSession: (id: string) => SessionSnapshot | undefined;
  loadSnapshot: (id: string) => Promise<SessionSnapshot | null>;
  loadSessionUnifiedAsync: typeof loadSessionUnifiedAsync;
  loadSessionUnified: typeof loadSessionUnified;
  saveSessionAndVerify: typeof saveSessionAndVerify;
  mirrorSnapshot: (id: string, snapshot: SessionSnapshot) => Promise<unknown>;
  settings: () => SettingsState;
  translate: TranslateFn;
  locale: () => string;
  newSessionId: () => string;
  confirm: (text: string) => boolean;
}

export function defaultCrossSessionDeps(): CrossSessionDeps {
  return {
    runStream: runOrchestrationStream,
    restoreSession,
    deleteLastTurn,
    collectKeys: collectRunApiKeys,
    saveSession: (snapshot) => useSessionStore.getState().saveSession(snapshot),
    getSession: (id) => useSessionStore.getState().getSession(id),
    loadSnapshot: (id) => sessionStorageAdapter.loadSnapshot(id),
    loadSessionUnifiedAsync,
    loadSessionUnified,
    saveSessionAndVerify,
    mirrorSnapshot: (id, snapshot) => backendApi.saveSessionSnapshot(id, snapshot),
    settings: () => useSettingsStore.getState(),
    translate: (key, params) => String(i18n.t(key, params as never)),
    locale: currentLanguage,
    newSessionId: generateSessionId,
    confirm: (text) => globalThis.confirm?.(text) ?? false,
  };
}

/** The action that holds the service session; only one runs at a time. */
export type CrossAction = 'launch' | 'continue' | 'analysis' | 'cancel';

export interface CrossLocalState {
  form: CrossForm;
  currentSessionId: string;
  streamingTurn: Turn | null;
  strategyState: StrategySpecificState | null;
  analyses: SynthesisRecord[];
  saveStatus: SaveStatus;
  /** why the last save did not reach storage */
  saveFailure: string | null;
  savedSnapshot: SessionSnapshot | null;
  restoring: boolean;
  busy: CrossAction | null;
  newSessionBusy: boolean;
  configCardOpen: boolean;
  /** increments on each new-session reset; the screen closes its dialogs on it */
  resetCount: number;
}

type ViewStore = StoreApi<CrossDialogueState> & { getState(): CrossDialogueState };

function firstForm(variant: CrossVariant, settings: SettingsState, storeMode: unknown): CrossForm {
  return {
    selectedModels: settings.selectedOrchestrationModels.slice(0, 2),
    systemPrompts: {},
    maxInputTokens: variant.firstInputTokens,
    maxOutputTokens: variant.firstOutputTokens,
    continueMaxInput: variant.firstContinueInput,
    continueMaxOutput: variant.firstContinueOutput,
    subject: '',
    summaryModelId: null,
    enableSummary: true,
    maxSummaryTokens: variant.summaryTokens,
    debateMode: variant.id === 'adaptive' && isDebateMode(storeMode) ? storeMode : 'balanced',
    adaptiveTemperature: true,
    generationOverrides: {},
    routerAutoAdjust: false,
    anonymization: false,
    analysisModelId: variant.id === 'adaptive' ? settings.defaultSynthesisModelId : null,
    analysisMode: variant.id === 'adaptive' ? settings.defaultSynthesisModeId : 'meta',
    sessionSynthesisParams: {},
    intervention: '',
    focusOnly: false,
  };
}

/** A failure shown as its message when it is an error object, else the given text. */
function messageOr(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}

export function createCrossSession(variant: CrossVariant, deps: CrossSessionDeps = defaultCrossSessionDeps()) {
  const adaptive = variant.id === 'adaptive';
  const store = (adaptive ? useCrossDialogueAdaptiveStore : useCrossDialogueStore) as unknown as ViewStore;
  const adaptiveStore = () => (adaptive ? (store.getState() as CrossDialogueAdaptiveState) : null);
  const t = deps.translate;
  const tag = variant.tag;

  let initialId: string | null = null;
  try {
    initialId = globalThis.sessionStorage?.getItem(SESSION_RESTORE_ID_KEY) ?? null;
    if (initialId) globalThis.sessionStorage.removeItem(SESSION_RESTORE_ID_KEY);
  } catch {
    initialId = null;
  }

  const local = createStore<CrossLocalState>()(() => ({
    form: firstForm(variant, deps.settings(), store.getState().debateMode),
    currentSessionId: initialId || deps.newSessionId(),
    streamingTurn: null,
    strategyState: null,
    analyses: [],
    saveStatus: 'idle',
    saveFailure: null,
    savedSnapshot: null,
    restoring: false,
    busy: null,
    newSessionBusy: false,
    configCardOpen: store.getState().config === null,
    resetCount: 0,
  }));

  // A new session, a load or a reset starts a new epoch: results of requests sent
  // before it belong to the session that sent them.
  let epoch = 0;
  const restoredSessions = new Set<string>();
  let lastLoadedSessionId: string | null = null;
  let resetting = false;
  let answers = new Map<string, StreamedModelResponse>();
  let fallbackCount = 0;
  let saveStatusTimer: ReturnType<typeof setTimeout> | null = null;
  const lifetime = new ProvisionalTurnLifetime(() => dropProvisional(), ORCHESTRATION_RUN_TIMEOUT_MS);

  const form = () => local.getState().form;
  const setForm = (patch: Partial<CrossForm>) => local.setState((s) => ({ form: { ...s.form, ...patch } }));
  const sessionId = () => local.getState().currentSessionId;

  function dropProvisional(): void {
    lifetime.stop();
    answers = new Map();
    local.setState({ streamingTurn: null });
  }

  function setError(text: string | null): void {
    store.getState().setError(text);
  }

  function setDebateMode(mode: DebateMode): void {
    if (!adaptive) return;
    setForm({ debateMode: mode });
    adaptiveStore()?.setDebateMode(mode);
  }

  function context(apiKeys: Record<string, string>): RequestContext {
    return runContext(sessionId(), deps, apiKeys);
  }

  function logRequest(label: string, request: RunRequest): void {
    logRunRequest(tag, label, request);
  }

  function entries(): Turn[] {
    const { turns, config } = store.getState();
    if (adaptive && !config) return [];
    const base =
      turns.length > 0
        ? turns
        : useOrchestrationStore.getState().turns.filter((turn) => turn.strategy_id === variant.strategyId);
    return listTurns(base, local.getState().streamingTurn);
  }

  // ---------------------------------------------------------------- stream

  function onAnswer(request: RunRequest, turnIndex: number, sentEpoch: number) {
    return (response: StreamedModelResponse) => {
      if (sentEpoch !== epoch) return;
      answers.set(response.model_id, response);
      lifetime.touch();
      const config = store.getState().config;
      const turn = buildProvisionalTurn({
        turnIndex,
        userMessage: request.user_message,
        strategyId: variant.strategyId,
        strategyParams: request.strategy_params,
        models: config?.selectedModels ?? form().selectedModels,
        answers,
        withReasoning: !adaptive,
      });
      queueMicrotask(() => {
        if (sentEpoch === epoch) local.setState({ streamingTurn: turn });
      });
    };
  }

  function onFallback(sentEpoch: number) {
    return () => {
      if (sentEpoch !== epoch) return;
      fallbackCount += 1;
      if (local.getState().streamingTurn) lifetime.touch();
    };
  }

  /** A turn that arrived after its session was left is saved to that session, never shown. */
  async function saveLateTurn(sentSessionId: string, turn: Turn, sentConfig: CrossConfig | null): Promise<void> {
    try {
      const stored = (await deps.loadSnapshot(sentSessionId)) ?? deps.getSession(sentSessionId) ?? null;
      // A launch's session has no snapshot yet: it starts with this turn and the configuration it was sent with.
      const base =
        stored ??
        buildCrossSnapshot({
          variant,
          sessionId: sentSessionId,
          turns: [],
          config: sentConfig,
          storeMetrics: emptyCumulativeMetrics(),
          adaptiveMetrics: null,
          formDebateMode: sentConfig?.debateMode ?? 'balanced',
          generationOverrides: sentConfig?.modelGenerationParams ?? {},
          sessionSynthesisParams: {},
          strategyState: null,
          purpose: 'save',
          defaultTitle: t('strategies:crossDialogue.view.fallbacks.defaultTitle'),
        });
      const turns = upsertTurnByIndex(Array.isArray(base.turns) ? base.turns : [], turn);
      const snapshot = recalculateSnapshotMetrics({ ...base, turns, updatedAt: new Date().toISOString() });
      await deps.saveSession(snapshot);
      console.log(`${tag} Late result saved to its session:`, sentSessionId, `turn ${turn.turn_index ?? '?'}`);
    } catch (error) {
      console.error(`${tag} Late result could not be saved:`, sentSessionId, error);
    }
  }

  type Settle = { ok: true } | { ok: false; error: unknown };

  /** Runs one launch or continue stream; resolves once with its outcome. */
  function runTurnStream(
    request: RunRequest,
    kind: 'launch' | 'continue',
    sentEpoch: number,
    sentSessionId: string,
    control: { abandoned: boolean } = { abandoned: false },
  ): Promise<Settle> {
    const sentConfig = store.getState().config as CrossConfig | null;
    return new Promise<Settle>((resolve) => {
      answers = new Map();
      fallbackCount = 0;
      local.setState({ streamingTurn: null });
      const turnIndex = store.getState().turns.filter((turn) => !isSynthesisPseudoTurn(turn)).length;
      const onComplete = (result: OrchestratorResult | null) => {
        // A continue past its time limit was already reported failed: its result is dropped.
        if (control.abandoned) {
          console.warn(`${tag} Result after the time limit dropped`);
          resolve({ ok: true });
          return;
        }
        if (sentEpoch !== epoch) {
          if (result?.turn && !hasTurnErrors(result.turn)) void saveLateTurn(sentSessionId, result.turn, sentConfig);
          resolve({ ok: true });
          return;
        }
        if (!result) {
          resolve({
            ok: false,
            error: new Error(
              adaptive ? orchestrationErrorCodes.ORCHESTRATOR_NO_RESULT : t('errors:orchestratorNoResult'),
            ),
          });
          return;
        }
        const turn = result.turn;
        if (!turn) {
          resolve({ ok: false, error: new Error(orchestrationErrorCodes.ORCHESTRATOR_NO_RESULT) });
          return;
        }
        if (hasTurnErrors(turn)) {
          resolve({ ok: false, error: new Error(turnErrorMessage(turn, t)) });
          return;
        }
        dropProvisional();
        const chosenSummary = turn.strategy_params?.summary_model_id;
        if (typeof chosenSummary === 'string' && chosenSummary.trim()) {
          setForm({ summaryModelId: chosenSummary });
          store.getState().setSummaryModelId(chosenSummary);
        }
        store.getState().addTurn(turn);
        if (kind === 'launch') store.getState().setActiveSessionId(sentSessionId);
        const turns = store.getState().turns;
        if (adaptive) {
          const metrics = cumulativeAfterTurn(turns, extractCumulativeMetrics(turn));
          if (metrics) store.getState().updateCumulativeMetrics(metrics);
          const adaptiveMetrics = extractAdaptiveMetrics(turn);
          if (adaptiveMetrics) adaptiveStore()?.updateAdaptiveMetrics(adaptiveMetrics);
          const state = strategyStateOfResult(result);
          if (state) local.setState({ strategyState: state });
        } else {
          if (kind === 'launch' && !store.getState().config) {
            const rebuilt = configFromTurnParams(turn, request);
            if (rebuilt) store.getState().setConfig(rebuilt);
          }
          const own = extractCumulativeMetrics(turn);
          if (own) store.getState().updateCumulativeMetrics(own);
          const state = strategyStateOfResult(result);
          if (state) console.log(`${tag} Strategy state received:`, truncateResponseTextsForLogging(state));
        }
        void save(sentSessionId).then((outcome) => {
          if (outcome.status !== 'saved') console.warn(`${tag} Save after ${kind} did not reach storage:`, outcome);
        });
        resolve({ ok: true });
      };
      const onError = (text: string) => {
        if (sentEpoch === epoch && adaptive) dropProvisional();
        resolve({ ok: false, error: text });
      };
      logRequest(`${kind} request`, request);
      void deps.runStream(
        request,
        onAnswer(request, turnIndex, sentEpoch),
        onComplete,
        onError,
        undefined,
        onFallback(sentEpoch),
      );
    });
  }

  // ---------------------------------------------------------------- launch

  async function launch(): Promise<void> {
    const state = local.getState();
    if (state.busy) return;
    const f = state.form;
    const refusal = checkLaunch(f.subject, f.selectedModels, deps.settings().models);
    if (refusal) {
      if (refusal.key === 'strategies:crossDialogue.view.errors.modelsNotAvailable' && !adaptive) {
        setError(plainModelsNotAvailableText(refusal.models));
      } else {
        setError(
          t(
            refusal.key,
            refusal.key === 'strategies:crossDialogue.view.errors.modelsNotAvailable'
              ? { models: refusal.models }
              : undefined,
          ),
        );
      }
      return;
    }
    local.setState({ busy: 'launch' });
    const sentEpoch = epoch;
    const sentSessionId = sessionId();
    const s = store.getState();
    setError(null);
    s.setInitializing(true);
    const config = configFromForm(variant, f);
    if (adaptive && Object.keys(f.generationOverrides).length > 0) config.modelGenerationParams = f.generationOverrides;
    s.setConfig(config);
    s.setSummaryModelId(f.summaryModelId);
    s.setEnableSummary(f.enableSummary);
    local.setState({ configCardOpen: false });
    try {
      const settings = deps.settings();
      const summaryModel = f.summaryModelId ?? settings.defaultSummaryModelId ?? s.summaryModelId;
      const keys = await collectSessionKeys(
        deps,
        f.selectedModels,
        summaryModel,
        adaptive ? (f.enableSummary ?? s.enableSummary ?? true) : f.enableSummary,
      );
      if (keys.missingLabels.length > 0) {
        setError(t('errors:apiKeysMissing', { keys: keys.missingLabels.join(', ') }));
        return;
      }
      const request = buildLaunchRequest(variant, f, context(keys.apiKeys), {
        defaultSummaryModelId: settings.defaultSummaryModelId,
      });
      const outcome = await runTurnStream(request, 'launch', sentEpoch, sentSessionId);
      if (!outcome.ok && sentEpoch === epoch) {
        // Nothing of a failed launch stays on screen, the answers already streamed included.
        dropProvisional();
        const error = outcome.error;
        setError(typeof error === 'string' ? error : messageOr(error, t('errors:initialTurnFailed')));
        console.error(`${tag} Launch failed:`, typeof error === 'string' ? error : (error as Error)?.message);
      }
    } catch (error) {
      if (sentEpoch === epoch) setError(messageOr(error, t('errors:initialTurnFailed')));
      console.error(`${tag} Launch failed:`, error);
    } finally {
      if (sentEpoch === epoch) store.getState().setInitializing(false);
      if (sentEpoch === epoch && local.getState().busy === 'launch') local.setState({ busy: null });
    }
  }

  /** After a failed launch: back to the configuration, with the form as it was. */
  function backToConfiguration(): void {
    if (local.getState().busy || store.getState().turns.length > 0) return;
    const s = store.getState();
    s.setConfig(null);
    s.setError(null);
    local.setState({ configCardOpen: true });
  }

  // ---------------------------------------------------------------- continue

  async function restoreCurrent(sentSessionId: string): Promise<boolean> {
    const turns = store.getState().turns;
    if (turns.length === 0) return true;
    try {
      await deps.restoreSession(sentSessionId, variant.strategyId, turns);
      return true;
    } catch (error) {
      setError(await describeRestoreError(error, t));
      return false;
    }
  }

  /** The inputs of a continue as the form and the store hold them now. */
  function continueInputs() {
    const s = store.getState();
    const config = s.config as CrossConfig | null;
    const f = form();
    const settings = deps.settings();
    const fallbacks = {
      defaultSummaryModelId: settings.defaultSummaryModelId,
      storeSummaryModelId: s.summaryModelId,
      storeEnableSummary: s.enableSummary,
    };
    const summaryModel = continueSummaryModel(f, fallbacks);
    const enableSummary = adaptive ? continueEnableSummary(f, fallbacks) : f.enableSummary;
    return { s, config, f, fallbacks, summaryModel, enableSummary };
  }

  function readContinueKeys() {
    const { config, summaryModel, enableSummary } = continueInputs();
    return collectSessionKeys(deps, config?.selectedModels ?? [], summaryModel || null, enableSummary);
  }

  async function continueOnce(
    sentEpoch: number,
    sentSessionId: string,
    keysRead: ReturnType<typeof readContinueKeys> = readContinueKeys(),
  ): Promise<Settle> {
    const { s, config, f, fallbacks, summaryModel, enableSummary } = continueInputs();
    const keys = await keysRead;
    if (keys.missingLabels.length > 0) {
      return { ok: false, error: new Error(t('errors:apiKeysMissing', { keys: keys.missingLabels.join(', ') })) };
    }
    const summaryTokens = continueSummaryTokens(variant, f, config);
    if (adaptive && config) {
      if ((s.summaryModelId ?? '') !== summaryModel) s.setSummaryModelId(summaryModel || null);
      if (s.enableSummary !== enableSummary) s.setEnableSummary(enableSummary);
      const changed =
        config.maxInputTokensPerModel !== f.continueMaxInput ||
        config.maxOutputTokensPerModel !== f.continueMaxOutput ||
        (config.summaryModelId ?? '') !== summaryModel ||
        config.enableSummary !== enableSummary ||
        (config.maxSummaryTokens ?? 800) !== summaryTokens ||
        config.debateMode !== f.debateMode;
      if (changed) {
        s.setConfig({
          ...config,
          maxInputTokensPerModel: f.continueMaxInput,
          maxOutputTokensPerModel: f.continueMaxOutput,
          summaryModelId: summaryModel || null,
          enableSummary,
          maxSummaryTokens: summaryTokens,
          debateMode: normalizeDebateMode(f.debateMode),
        });
      }
    }
    const request = buildContinueRequest(
      variant,
      f,
      config,
      context(keys.apiKeys),
      adaptive ? local.getState().strategyState : null,
      fallbacks,
    );
    const control = { abandoned: false };
    const streamed = runTurnStream(request, 'continue', sentEpoch, sentSessionId, control);
    if (!adaptive) {
      const outcome = await streamed;
      if (outcome.ok && config && sentEpoch === epoch)
        updatePlainConfig(config, f, summaryModel, enableSummary, summaryTokens);
      return outcome;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<Settle>((resolve) => {
      timer = setTimeout(() => {
        control.abandoned = true;
        resolve({ ok: false, error: new Error(t('errors:turnTimeout')) });
      }, CONTINUE_TIMEOUT_MS);
    });
    const outcome = await Promise.race([streamed, limit]);
    clearTimeout(timer);
    return outcome;
  }

  function updatePlainConfig(
    config: CrossConfig,
    f: CrossForm,
    summaryModel: string,
    enableSummary: boolean,
    summaryTokens: number,
  ): void {
    const changed =
      config.maxInputTokensPerModel !== f.continueMaxInput ||
      config.maxOutputTokensPerModel !== f.continueMaxOutput ||
      (config.summaryModelId ?? '') !== summaryModel ||
      config.enableSummary !== enableSummary ||
      (config.maxSummaryTokens ?? 800) !== summaryTokens;
    if (!changed) return;
    store.getState().setConfig({
      ...config,
      maxInputTokensPerModel: f.continueMaxInput,
      maxOutputTokensPerModel: f.continueMaxOutput,
      summaryModelId: summaryModel || null,
      enableSummary,
      maxSummaryTokens: summaryTokens,
      debateMode: 'balanced',
    });
  }

  async function retryAfterLostState(sentEpoch: number, sentSessionId: string): Promise<Settle | null> {
    const retriedMark = `${sentSessionId}_retried`;
    if (restoredSessions.has(retriedMark)) return null;
    let stored = deps.getSession(sentSessionId);
    let turns = stored?.turns ?? [];
    if (stored && turns.length === 0) {
      const loaded = await deps.loadSessionUnifiedAsync(sentSessionId);
      if (loaded.success && loaded.turns.length > 0) {
        stored = loaded.snapshot ?? stored;
        turns = loaded.turns;
      }
    }
    if (!stored || turns.length === 0)
      return { ok: false, error: new Error(orchestrationErrorCodes.SESSION_RESTORE_FAILED) };
    try {
      const state = stored.strategy_specific_state as StrategySpecificState | undefined;
      await deps.restoreSession(sentSessionId, stored.strategyId || variant.strategyId, turns, state);
    } catch (error) {
      return { ok: false, error: new Error(await describeRestoreError(error, t)) };
    }
    restoredSessions.add(sentSessionId);
    restoredSessions.add(retriedMark);
    setError(null);
    return continueOnce(sentEpoch, sentSessionId);
  }

  async function continueTurn(): Promise<void> {
    if (local.getState().busy || local.getState().streamingTurn || local.getState().restoring) return;
    const s = store.getState();
    if (!s.config) {
      setError(
        adaptive ? t('errors:missingConfiguration') : t('strategies:crossDialogue.view.errors.missingConfiguration'),
      );
      return;
    }
    local.setState({ busy: 'continue' });
    const sentEpoch = epoch;
    const sentSessionId = sessionId();
    setError(null);
    s.setContinuing(true);
    try {
      // The credential store is read while the service restores the session, not after it.
      const keysRead = readContinueKeys();
      keysRead.catch(() => undefined);
      if (!(await restoreCurrent(sentSessionId))) return;
      let outcome = await continueOnce(sentEpoch, sentSessionId, keysRead);
      if (
        !outcome.ok &&
        adaptive &&
        sentEpoch === epoch &&
        isLostStateError(String((outcome.error as Error)?.message ?? outcome.error))
      ) {
        outcome = (await retryAfterLostState(sentEpoch, sentSessionId)) ?? outcome;
      }
      if (sentEpoch !== epoch) return;
      if (outcome.ok) {
        if (form().intervention.trim()) setForm({ intervention: '', focusOnly: false });
        return;
      }
      dropProvisional();
      const error = outcome.error;
      const text =
        typeof error === 'string'
          ? adaptive
            ? t('errors:continueTurnFailed')
            : error
          : messageOr(error, t('errors:continueTurnFailed'));
      setError(text);
      console.error(`${tag} Continue failed:`, typeof error === 'string' ? error : (error as Error)?.message);
    } catch (error) {
      if (sentEpoch === epoch) setError(messageOr(error, t('errors:continueTurnFailed')));
      console.error(`${tag} Continue failed:`, error);
    } finally {
      if (sentEpoch === epoch) store.getState().setContinuing(false);
      if (sentEpoch === epoch && local.getState().busy === 'continue') local.setState({ busy: null });
    }
  }

  // ---------------------------------------------------------------- analysis

  async function analyse(): Promise<void> {
    const state = local.getState();
    if (state.busy || state.streamingTurn || state.restoring) return;
    const s = store.getState();
    const f = state.form;
    if (!s.config || !f.analysisModelId) {
      setError(t('strategies:crossDialogue.view.errors.missingConfigurationOrSummaryModel'));
      return;
    }
    local.setState({ busy: 'analysis' });
    const sentEpoch = epoch;
    const sentSessionId = sessionId();
    setError(null);
    try {
      // A session opened from the history may be unknown to the service: restore it first,
      // in both screens.
      if (!(await restoreCurrent(sentSessionId))) return;
      const config = s.config as CrossConfig;
      const keys = await collectSessionKeys(deps, config.selectedModels, null, false, f.analysisModelId);
      if (keys.missingLabels.length > 0) {
        setError(t('errors:apiKeysMissing', { keys: keys.missingLabels.join(', ') }));
        return;
      }
      const request = buildAnalysisRequest(
        variant,
        f,
        config,
        context(keys.apiKeys),
        adaptive ? local.getState().strategyState : null,
        deps.settings().synthesisGenerationParams,
      );
      logRequest('analysis request', request);
      const outcome = await new Promise<Settle>((resolve) => {
        void deps.runStream(
          request,
          () => undefined,
          (result) => {
            if (sentEpoch !== epoch) {
              if (result?.turn) void saveLateTurn(sentSessionId, result.turn, config);
              resolve({ ok: true });
              return;
            }
            if (!result?.turn) {
              resolve({
                ok: false,
                error: new Error(
                  adaptive ? orchestrationErrorCodes.ORCHESTRATOR_NO_RESULT : t('errors:orchestratorNoResult'),
                ),
              });
              return;
            }
            dropProvisional();
            store.getState().addTurn(result.turn);
            const turns = store.getState().turns;
            if (adaptive) {
              const stateFound = strategyStateOfResult(result);
              if (stateFound) local.setState({ strategyState: stateFound });
              const metrics = cumulativeAfterTurn(turns, extractCumulativeMetrics(result.turn));
              if (metrics) store.getState().updateCumulativeMetrics(metrics);
            } else {
              const own = extractCumulativeMetrics(result.turn);
              if (own) store.getState().updateCumulativeMetrics(own);
            }
            void save(sentSessionId, turns).then((o) => {
              if (o.status !== 'saved') console.warn(`${tag} Save after analysis did not reach storage:`, o);
            });
            resolve({ ok: true });
          },
          (text) => resolve({ ok: false, error: text }),
        );
      });
      if (!outcome.ok && sentEpoch === epoch) {
        const error = outcome.error;
        setError(typeof error === 'string' ? error : messageOr(error, t('errors:summaryGenerationFailed')));
      }
    } catch (error) {
      if (sentEpoch === epoch) setError(messageOr(error, t('errors:summaryGenerationFailed')));
      console.error(`${tag} Analysis failed:`, error);
    } finally {
      if (sentEpoch === epoch && local.getState().busy === 'analysis') local.setState({ busy: null });
    }
  }

  // ---------------------------------------------------------------- cancel

  async function cancelLastTurn(): Promise<void> {
    const state = local.getState();
    if (state.busy || state.streamingTurn || (adaptive && state.restoring)) return;
    const list = entries();
    if (list.length <= 1) return;
    const highest = highestTurnIndex(list);
    if (!deps.confirm(t('errors:confirmDeleteTurn', { turnIndex: highest }))) return;
    local.setState({ busy: 'cancel' });
    const sentEpoch = epoch;
    const sentSessionId = sessionId();
    try {
      const reply = await deps.deleteLastTurn(sentSessionId);
      if (sentEpoch !== epoch) return;
      // The service says which turn it removed; both screens follow it.
      const removed = typeof reply?.deleted_turn_index === 'number' ? reply.deleted_turn_index : highest;
      const remaining = entries().filter(
        (turn) => turn.turn_index !== removed && turn !== local.getState().streamingTurn,
      );
      store.getState().setTurns(remaining);
      useOrchestrationStore.getState().saveSessionTurns(sentSessionId, remaining);
      const stored = deps.getSession(sentSessionId);
      if (stored) {
        const full = (await deps.loadSnapshot(sentSessionId)) ?? stored;
        const snapshot = recalculateSnapshotMetrics({ ...full, turns: remaining, updatedAt: new Date().toISOString() });
        await deps.saveSessionAndVerify(sentSessionId, snapshot);
      } else if (useMetricsStore.getState().getSession(sentSessionId)) {
        useMetricsStore.getState().updateSession(sentSessionId, { turnCount: countDebateTurns(remaining) });
      }
    } catch (error) {
      const e = error as { message?: string; rawMessage?: string; code?: string };
      const message = e?.message || e?.rawMessage || e?.code || String(error);
      if (sentEpoch === epoch) setError(t('errors:deleteTurnFailed', { message }));
      console.error(`${tag} Cancel of the last turn failed:`, message);
    } finally {
      if (sentEpoch === epoch && local.getState().busy === 'cancel') local.setState({ busy: null });
    }
  }

  // ---------------------------------------------------------------- save

  function snapshotFor(id: string, turns: readonly Turn[], purpose: 'save' | 'leave'): SessionSnapshot {
    const s = store.getState();
    const l = local.getState();
    return buildCrossSnapshot({
      variant,
      sessionId: id,
      turns,
      config: s.config as CrossConfig | null,
      storeMetrics: s.cumulativeMetrics,
      adaptiveMetrics: adaptiveStore()?.adaptiveMetrics ?? null,
      formDebateMode: l.form.debateMode,
      generationOverrides: l.form.generationOverrides,
      sessionSynthesisParams: l.form.sessionSynthesisParams,
      strategyState: l.strategyState,
      previous: l.savedSnapshot?.id === id ? l.savedSnapshot : deps.getSession(id),
      purpose,
      analyses: l.analyses,
      defaultTitle: t('strategies:crossDialogue.view.fallbacks.defaultTitle'),
    });
  }

  function holdStatus(): void {
    if (saveStatusTimer) clearTimeout(saveStatusTimer);
    saveStatusTimer = setTimeout(() => {
      saveStatusTimer = null;
      local.setState({ saveStatus: 'idle' });
      refreshDirty();
    }, SAVE_STATUS_HOLD_MS);
  }

  /** The save action. Resolves with where the session ended up; "saved" only when storage holds it. */
  async function save(id: string = sessionId(), turns?: readonly Turn[]): Promise<SaveOutcome> {
    const list = turns ?? store.getState().turns;
    if (list.length === 0) {
      local.setState({ saveStatus: 'idle' });
      return { status: 'unsaved', reason: 'empty', message: 'no turns' };
    }
    const isCurrent = id === sessionId();
    if (isCurrent) local.setState({ saveStatus: 'saving', saveFailure: null });
    if (adaptive) {
      const analysis = computeIndexGaps(list);
      if (analysis) console.error('SNAPSHOT_TRUNCATION_DETECTED', { sessionId: id, ...analysis });
    }
    const snapshot = snapshotFor(id, list, 'save');
    const outcome = await saveOutcome(() => deps.saveSession(snapshot));
    if (isCurrent && id === sessionId()) {
      if (outcome.status === 'saved') {
        local.setState({ saveStatus: 'saved', savedSnapshot: snapshot, saveFailure: null });
      } else {
        local.setState({ saveStatus: 'unsaved', saveFailure: outcome.message });
        if (outcome.reason === 'quota') setError(t('errors:localStorageQuotaExceeded'));
        else console.error(`${tag} Save failed:`, outcome.message);
      }
      holdStatus();
    }
    if (outcome.status === 'saved' && !adaptive) mirror(id, snapshot);
    return outcome;
  }

  function mirror(id: string, snapshot: SessionSnapshot): void {
    deps.mirrorSnapshot(id, snapshot).then(
      () => console.log(`${tag} SessionSnapshot saved (frontend + backend):`, id),
      (error: { response?: { status?: number; data?: unknown }; message?: string }) => {
        const data = error?.response?.data as { detail?: unknown } | undefined;
        console.warn(`${tag} Error while saving to backend (non-blocking):`, data?.detail ?? error?.message);
        if (error?.response?.status === 500 && data) console.warn(`${tag} 500 detail:`, data);
      },
    );
  }

  function computeIndexGaps(turns: readonly Turn[]) {
    const indexes = turns
      .map((t) => t.turn_index)
      .filter((i): i is number => typeof i === 'number')
      .sort((a, b) => a - b);
    if (indexes.length === 0) return null;
    const present = new Set(indexes);
    const gaps: number[] = [];
    for (let i = indexes[0]; i <= indexes[indexes.length - 1]; i += 1) if (!present.has(i)) gaps.push(i);
    if (gaps.length === 0) return null;
    return {
      expected: indexes[indexes.length - 1] - indexes[0] + 1,
      actual: indexes.length,
      min: indexes[0],
      max: indexes[indexes.length - 1],
      gaps: gaps.slice(0, 20),
      gapCount: gaps.length,
      message: 'Des tours sont manquants dans le snapshot. Vérifiez que tous les tours sont présents avant sauvegarde.',
    };
  }

  /** Dirty detection: "unsaved" while the store differs from the saved snapshot. */
  function refreshDirty(): void {
    const l = local.getState();
    if (l.saveStatus === 'saved' || l.saveStatus === 'saving') return;
    const turns = store.getState().turns;
    if (turns.length === 0) {
      if (l.saveStatus !== 'idle') local.setState({ saveStatus: 'idle' });
      return;
    }
    const dirty = isSessionDirty(turns, countDebateTurns(turns), l.savedSnapshot);
    const next: SaveStatus = dirty ? 'unsaved' : 'idle';
    if (l.saveStatus !== next) local.setState({ saveStatus: next });
  }

  // ---------------------------------------------------------------- load

  function applyConfigToForm(config: CrossConfig): void {
    setForm({
      selectedModels: [...config.selectedModels],
      systemPrompts: { ...config.systemPrompts },
      maxInputTokens: config.maxInputTokensPerModel,
      maxOutputTokens: config.maxOutputTokensPerModel,
      continueMaxInput: config.maxInputTokensPerModel,
      continueMaxOutput: config.maxOutputTokensPerModel,
      subject: config.initialPrompt,
      summaryModelId: config.summaryModelId,
      enableSummary: config.enableSummary,
      maxSummaryTokens: config.maxSummaryTokens,
      anonymization: config.anonymizationEnabled,
      ...(adaptive ? { debateMode: config.debateMode } : {}),
      ...(config.modelGenerationParams ? { generationOverrides: config.modelGenerationParams } : {}),
    });
  }

  async function loadSession(id: string): Promise<void> {
    if (resetting) {
      console.log(`${tag} Load skipped while the view resets:`, id);
      return;
    }
    if (id === lastLoadedSessionId) return;
    lastLoadedSessionId = id;
    epoch += 1;
    dropProvisional();
    let snapshot = deps.getSession(id);
    if (snapshot && (!Array.isArray(snapshot.turns) || snapshot.turns.length === 0)) {
      const loaded = await deps.loadSessionUnifiedAsync(id);
      snapshot =
        loaded.success && loaded.turns.length > 0
          ? (loaded.snapshot ?? { ...snapshot, turns: loaded.turns })
          : undefined;
      if (snapshot && snapshot.turns.length === 0) snapshot = { ...snapshot, turns: loaded.turns };
    }
    const s = store.getState();
    if (snapshot && snapshot.turns.length > 0) {
      const view = loadCrossSnapshot(variant, snapshot);
      s.reset();
      for (const turn of view.turns) store.getState().addTurn(turn);
      store.getState().updateCumulativeMetrics(view.cumulative);
      if (view.adaptiveMetrics) adaptiveStore()?.updateAdaptiveMetrics(view.adaptiveMetrics);
      applyConfigToForm(view.config);
      store.getState().setConfig(view.config);
      store.getState().setSummaryModelId(view.config.summaryModelId);
      store.getState().setEnableSummary(view.config.enableSummary);
      if (adaptive) adaptiveStore()?.setDebateMode(view.config.debateMode);
      local.setState((l) => ({
        strategyState: view.strategyState ?? l.strategyState,
        analyses: view.analyses,
        form: { ...l.form, sessionSynthesisParams: view.sessionSynthesisParams },
        currentSessionId: id,
        configCardOpen: false,
        savedSnapshot: deps.getSession(id) ?? snapshot ?? null,
        saveStatus: 'idle',
      }));
      if (adaptive && !restoredSessions.has(id)) {
        local.setState({ restoring: true });
        deps
          .restoreSession(id, view.strategyId, view.turns, view.restoreState)
          .then(() => {
            restoredSessions.add(id);
          })
          .catch(async (error) => {
            if (sessionId() === id) setError(await describeRestoreError(error, t));
          })
          .finally(() => local.setState({ restoring: false }));
      }
      return;
    }
    const legacy = deps.loadSessionUnified(id);
    if (!legacy.success || legacy.turns.length === 0) {
      console.warn(`${tag} Session not found:`, id, legacy.error);
      return;
    }
    s.reset();
    for (const turn of legacy.turns) store.getState().addTurn(turn);
    const entry = useMetricsStore.getState().getSession(id);
    store.getState().updateCumulativeMetrics(computeCumulativeMetricsFromTurns(legacy.turns, entry));
    if (adaptive) {
      for (let i = legacy.turns.length - 1; i >= 0; i -= 1) {
        const found = extractAdaptiveMetrics(legacy.turns[i]);
        if (found && found.divergence_adjusted !== null && found.divergence_adjusted !== undefined) {
          adaptiveStore()?.updateAdaptiveMetrics(found);
          break;
        }
      }
    }
    const rebuilt = extractConfigFromTurn(legacy.turns[0], deps.settings().models);
    if (rebuilt) {
      const config = viewConfigFromStored(variant, rebuilt);
      applyConfigToForm(config);
      store.getState().setConfig(config);
    }
    local.setState({
      currentSessionId: id,
      configCardOpen: false,
      savedSnapshot: deps.getSession(id) ?? null,
      saveStatus: 'idle',
    });
  }

  // ---------------------------------------------------------------- new session and resets

  function clearedForm(kind: 'new' | 'clearing'): Partial<CrossForm> {
    const input = kind === 'new' ? variant.newSessionInput : variant.clearingInput;
    const output = kind === 'new' ? variant.newSessionOutput : variant.clearingOutput;
    const patch: Partial<CrossForm> = {
      selectedModels: [],
      systemPrompts: {},
      maxInputTokens: input,
      maxOutputTokens: output,
      continueMaxInput: kind === 'new' ? variant.newSessionContinueInput : variant.clearingContinueInput,
      continueMaxOutput: kind === 'new' ? variant.newSessionContinueOutput : variant.clearingContinueOutput,
      subject: '',
      summaryModelId: null,
      maxSummaryTokens: variant.summaryTokens,
      debateMode: 'balanced',
      intervention: '',
      focusOnly: false,
    };
    if (adaptive || kind === 'clearing') {
      patch.analysisModelId = null;
      patch.sessionSynthesisParams = {};
    }
    if (kind === 'new' && adaptive) {
      patch.anonymization = false;
      patch.routerAutoAdjust = false;
    }
    if (kind === 'clearing') patch.enableSummary = true;
    return patch;
  }

  function emptyViewStore(): void {
    const before = useOrchestrationStore.getState().turns.length;
    useOrchestrationStore.setState((o) => ({
      turns: o.turns.filter((turn) => turn.strategy_id !== variant.strategyId),
    }));
    console.log(`${tag} Orchestration turns: ${before} -> ${useOrchestrationStore.getState().turns.length}`);
    const s = store.getState();
    s.reset();
    s.updateCumulativeMetrics(emptyCumulativeMetrics());
  }

  async function newSession(onResetSession?: () => void): Promise<void> {
    if (local.getState().newSessionBusy) return;
    if (adaptive) local.setState({ newSessionBusy: true });
    const s = store.getState();
    const leftId = sessionId();
    if (s.turns.length > 0) {
      const snapshot = snapshotFor(leftId, s.turns, 'leave');
      await deps
        .saveSession(snapshot)
        .catch((error) => console.error(`${tag} Saving the session left behind failed:`, error));
    }
    epoch += 1;
    dropProvisional();
    store.getState().reset();
    useOrchestrationStore.getState().saveSessionTurns(leftId, []);
    if (onResetSession) onResetSession();
    else console.warn(`${tag} No onResetSession given by the layout`);
    lastLoadedSessionId = null;
    resetting = false;
    deps.settings().setInterventionInputOpen(false);
    local.setState((l) => ({
      form: { ...l.form, ...clearedForm('new') },
      strategyState: null,
      analyses: [],
      currentSessionId: deps.newSessionId(),
      newSessionBusy: false,
      busy: null,
      configCardOpen: true,
      savedSnapshot: null,
      saveStatus: 'idle',
      resetCount: l.resetCount + 1,
    }));
    store.getState().setSummaryModelId(null);
    store.getState().setEnableSummary(true);
    useOrchestrationStore.getState().deleteSessionTurns(leftId);
    emptyViewStore();
  }

  /** The layout forgot the loaded session: the screen starts over with a new id. */
  function clearingReset(): void {
    const s = store.getState();
    // Nothing loaded and nothing shown (a fresh screen, or just after "New session").
    if (!lastLoadedSessionId && !s.config && s.turns.length === 0) return;
    if (resetting) return;
    resetting = true;
    epoch += 1;
    dropProvisional();
    s.reset();
    deps.settings().setInterventionInputOpen(false);
    local.setState((l) => ({
      form: { ...l.form, ...clearedForm('clearing') },
      analyses: [],
      busy: null,
      configCardOpen: true,
      savedSnapshot: null,
      saveStatus: 'idle',
    }));
    setTimeout(() => {
      emptyViewStore();
      setTimeout(() => {
        local.setState({ currentSessionId: deps.newSessionId() });
        const frame = globalThis.requestAnimationFrame ?? ((cb: () => void) => setTimeout(cb, 16));
        frame(() =>
          setTimeout(() => {
            resetting = false;
            lastLoadedSessionId = null;
          }, 200),
        );
      }, 0);
    }, 0);
  }

  /** Keeps the form in line with a stored configuration once the session has turns. */
  function syncFormFromConfig(): void {
    const s = store.getState();
    const config = s.config as CrossConfig | null;
    if (!config || s.turns.length === 0) return;
    const patch: Partial<CrossForm> = {
      continueMaxInput: config.maxInputTokensPerModel,
      continueMaxOutput: config.maxOutputTokensPerModel,
    };
    if (config.summaryModelId) {
      patch.summaryModelId = config.summaryModelId;
      if (s.summaryModelId !== config.summaryModelId) s.setSummaryModelId(config.summaryModelId);
    }
    const enable = storedEnableSummary(config as never);
    patch.enableSummary = enable;
    if (s.enableSummary !== enable) s.setEnableSummary(enable);
    if (adaptive) {
      const mode = normalizeDebateMode(config.debateMode);
      patch.debateMode = mode;
      if (s.debateMode !== mode) adaptiveStore()?.setDebateMode(mode);
    }
    if (config.maxSummaryTokens) patch.maxSummaryTokens = config.maxSummaryTokens;
    const f = form();
    if (Object.entries(patch).some(([k, v]) => f[k as keyof CrossForm] !== v)) setForm(patch);
  }

  /** The plain screen rebuilds a missing configuration from its first listed entry. */
  function rebuildPlainConfig(): void {
    if (adaptive || store.getState().config) return;
    const first = entries()[0];
    const rebuilt = configFromFirstEntry(first);
    if (rebuilt) store.getState().setConfig(rebuilt);
  }

  function refreshAnalyses(): void {
    if (!adaptive) return;
    const merged = mergeAnalyses(local.getState().analyses, entries());
    const current = local.getState().analyses;
    if (merged.length !== current.length || merged.some((r, i) => r !== current[i]))
      local.setState({ analyses: merged });
  }

  // Store changes drive the provisional turn's end, dirty detection and the analyses list.
  let lastTurnCount = store.getState().turns.length;
  const unsubscribeStore = store.subscribe((next, prev) => {
    const provisional = local.getState().streamingTurn;
    if (provisional && next.turns.some((turn) => turn.turn_index === provisional.turn_index)) dropProvisional();
    if (next.turns.length !== lastTurnCount || next.config !== prev.config) {
      lastTurnCount = next.turns.length;
      syncFormFromConfig();
      rebuildPlainConfig();
      refreshAnalyses();
    }
    if (next.turns !== prev.turns) refreshDirty();
  });
  const unsubscribeLocal = local.subscribe((next, prev) => {
    if (
      next.savedSnapshot !== prev.savedSnapshot ||
      (next.saveStatus !== prev.saveStatus && next.saveStatus === 'idle')
    )
      refreshDirty();
  });

  function dispose(): void {
    lifetime.stop();
    if (saveStatusTimer) clearTimeout(saveStatusTimer);
    unsubscribeStore();
    unsubscribeLocal();
  }

  return {
    variant,
    local,
    store,
    entries,
    setForm,
    setDebateMode,
    setError,
    launch,
    backToConfiguration,
    continueTurn,
    analyse,
    cancelLastTurn,
    save,
    newSession,
    loadSession,
    clearingReset,
    dispose,
    /** the number of fallback notices of the running request */
    fallbackCount: () => fallbackCount,
    totalCost: () => totalCost(store.getState().cumulativeMetrics),
    describeError: (text: string | null) => describeStoredError(text, t),
    get lastLoadedSessionId() {
      return lastLoadedSessionId;
    },
  };
}

export type CrossSession = ReturnType<typeof createCrossSession>;

export { adaptiveVariant };
