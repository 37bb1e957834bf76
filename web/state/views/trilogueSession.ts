// The session of a trilogue screen: first turn, continue, analysis, cancel, save,
// load and new session, over the shared orchestration store and the local service.
// One instance per mounted view; the view renders its `local` store.
import { createStore } from 'zustand/vanilla';
import { currentLanguage, i18n } from '@i18n';
import { strategyStateOfResult } from '@core/debate/crossDialogue';
import type { SynthesisGenerationParams } from '@core/debate/generationParams';
import { anonymizedModelAlias } from '@core/debate/modelAliases';
import {
  debateModeFromDivergence,
  normalizeSynthesisMode,
  type DebateMode,
  type SynthesisMode,
} from '@core/debate/modes';
import { describeRestoreError, generateSessionId, isSessionDirty } from '@core/debate/sessionUtils';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { hasTurnErrors, turnErrorMessage } from '@core/debate/turnErrors';
import { extractAdaptiveMetrics } from '@core/debate/turnMetrics';
import { orchestrationErrorCodes, type TranslateFn } from '@core/service/errors';
import { restoreSession } from '@core/service/sessions';
import { ORCHESTRATION_RUN_TIMEOUT_MS, runOrchestrationStream } from '@core/service/stream';
import type {
  OrchestratorResult,
  RunRequest,
  StrategySpecificState,
  StreamedFallback,
  StreamedModelResponse,
  Turn,
} from '@core/service/types';
import { recalculateSnapshotMetrics } from '@core/sessions/metrics';
import type { SessionSnapshot } from '@core/sessions/types';
import type { FallbackInfo } from '@core/trilogue/pivot';
import type { TrilogueRequestContext } from '@core/trilogue/panel';
import {
  analysisTurnFromRecord,
  analysisTurnsOf,
  buildAdaptiveContinueRequest,
  buildPlainContinueRequest,
  buildProvisionalTrilogueTurn,
  buildTrilogueAnalysisRequest,
  buildTrilogueSnapshot,
  configurationFromFirstTurn,
  isQuotaFailure,
  replaceOrAppend,
  sessionModels,
  stateHoldsThreeModels,
  stateOnTurn,
  storedTurnList,
  strategyTurns,
  triloguePart,
  uniqueTrilogueTurns,
  withProvisional,
  TRILOGUE_STATE_KEY,
  type TrilogueConfiguration,
  type TrilogueStrategyId,
} from '@core/trilogue/session';
import { loadSessionUnifiedAsync, saveSessionAndVerify } from '@state/sessions/sessionLoaders';
import { deleteLastTurn } from '@state/sessions/sessionRestore';
import { useMetricsStore } from '@state/sessions/useMetricsStore';
import { useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import { useSessionStore } from '@state/sessions/useSessionStore';
import { collectRunApiKeys } from '@state/settings/runKeys';
import { collectSessionKeys, logRunRequest, runContext } from '@state/views/runContext';
import { useSettingsStore, type SettingsState } from '@state/settings/settingsStore';

export const SAVE_STATUS_HOLD_MS = 2000;
export const HIGHLIGHT_MS = { plain: 1500, adaptive: 3000 } as const;

export type TrilogueVariant = 'plain' | 'adaptive';
export type SaveStatus = 'idle' | 'saving' | 'saved' | 'unsaved';

export interface TrilogueDeps {
  runStream: typeof runOrchestrationStream;
  restoreSession: typeof restoreSession;
  deleteLastTurn: typeof deleteLastTurn;
  collectKeys: typeof collectRunApiKeys;
  saveSession: (snapshot: SessionSnapshot) => Promise<void>;
  getSession: (id: string) => SessionSnapshot | undefined;
  loadSessionUnifiedAsync: typeof loadSessionUnifiedAsync;
  saveSessionAndVerify: typeof saveSessionAndVerify;
  settings: () => SettingsState;
  translate: TranslateFn;
  locale: () => string;
  newSessionId: () => string;
  confirm: (text: string) => boolean;
  sessionStorage: () => Storage | undefined;
}

export function defaultTrilogueDeps(): TrilogueDeps {
  return {
    runStream: runOrchestrationStream,
    restoreSession,
    deleteLastTurn,
    collectKeys: collectRunApiKeys,
    saveSession: (snapshot) => useSessionStore.getState().saveSession(snapshot),
    getSession: (id) => useSessionStore.getState().getSession(id),
    loadSessionUnifiedAsync,
    saveSessionAndVerify,
    settings: () => useSettingsStore.getState(),
    translate: (key, params) => String(i18n.t(key, params as never)),
    locale: currentLanguage,
    newSessionId: generateSessionId,
    confirm: (text) => globalThis.confirm?.(text) ?? false,
    sessionStorage: () => globalThis.sessionStorage,
  };
}

export interface TrilogueLocalState {
  sessionId: string;
  provisional: Turn | null;
  fallbacks: Record<string, FallbackInfo>;
  initialising: boolean;
  restoring: boolean;
  continuing: boolean;
  analysing: boolean;
  deleting: boolean;
  intervention: string;
  focusOnly: boolean;
  error: string | null;
  analysisModelId: string | null;
  analysisMode: SynthesisMode;
  sessionSynthesisParams: SynthesisGenerationParams;
  /** the plain view's service state (its `cross_trilogue` part) */
  trilogueState: Record<string, unknown> | null;
  saveStatus: SaveStatus;
  savedSnapshot: SessionSnapshot | null;
  // next-turn settings of the adaptive view
  debateMode: DebateMode;
  summaryModelId: string | null;
  enableSummary: boolean;
  maxSummaryTokens: number;
  routerAutoAdjust: boolean;
  /** a loaded id whose load is not processed yet */
  loadPending: string | null;
  highlighted: number | null;
}

const stateKey = (id: string) => `cross_trilogue_state_${id}`;

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  const e = error as { message?: unknown; rawMessage?: unknown; code?: unknown } | null;
  return String(e?.message ?? e?.rawMessage ?? e?.code ?? error);
}

export function createTrilogueSession(
  variant: TrilogueVariant,
  loadedSessionId: string | null,
  deps: TrilogueDeps = defaultTrilogueDeps(),
) {
  const adaptive = variant === 'adaptive';
  const strategyId: TrilogueStrategyId = adaptive ? 'cross_trilogue_adaptive' : 'cross_trilogue';
  const tag = adaptive ? '[CrossTrilogueAdaptiveView]' : '[CrossTrilogueView]';
  const t = deps.translate;

  const local = createStore<TrilogueLocalState>()(() => ({
    sessionId: loadedSessionId ?? deps.newSessionId(),
    provisional: null,
    fallbacks: {},
    initialising: false,
    restoring: false,
    continuing: false,
    analysing: false,
    deleting: false,
    intervention: '',
    focusOnly: false,
    error: null,
    analysisModelId: null,
    analysisMode: adaptive ? 'meta' : normalizeSynthesisMode(deps.settings().defaultSynthesisModeId),
    sessionSynthesisParams: {},
    trilogueState: null,
    saveStatus: 'idle',
    savedSnapshot: loadedSessionId ? (deps.getSession(loadedSessionId) ?? null) : null,
    debateMode: 'balanced',
    summaryModelId: null,
    enableSummary: true,
    maxSummaryTokens: 800,
    routerAutoAdjust: false,
    loadPending: loadedSessionId,
    highlighted: null,
  }));

  // A new session or a load starts a new epoch: a request's outcome is applied
  // only to the session that sent it.
  let epoch = 0;
  let lastLoadedId: string | null = null;
  const restoredSessions = new Set<string>();
  let answers = new Map<string, StreamedModelResponse>();
  let provisionalTimer: ReturnType<typeof setTimeout> | null = null;
  let statusTimer: ReturnType<typeof setTimeout> | null = null;
  let highlightTimer: ReturnType<typeof setTimeout> | null = null;
  let settingsTakenFor: string | null = null;
  let analysisGuard = false;

  const get = () => local.getState();
  const set = (patch: Partial<TrilogueLocalState>) => local.setState(patch);
  const sessionId = () => get().sessionId;

  // ------------------------------------------------------------ lists

  function storeTurns(): Turn[] {
    return useOrchestrationStore.getState().turns;
  }
  /** This strategy's records; other views' turns in the shared store are never ours. */
  function ownTurns(): Turn[] {
    return strategyTurns(storeTurns(), strategyId);
  }
  function trilogueTurns(): Turn[] {
    const own = ownTurns();
    return adaptive ? own.filter((turn) => !isSynthesisPseudoTurn(turn)) : uniqueTrilogueTurns(own);
  }
  function shownTurns(): Turn[] {
    return withProvisional(trilogueTurns(), get().provisional);
  }
  function configuration(): TrilogueConfiguration | null {
    const first = adaptive ? shownTurns().find((turn) => turn.user_message) : trilogueTurns()[0];
    if (adaptive && get().provisional && first === get().provisional) return null;
    return configurationFromFirstTurn(first, adaptive);
  }

  function setStoreTurns(turns: Turn[], id = sessionId()): void {
    // Other strategies' records stay where they are; ours are replaced.
    const others = storeTurns().filter((turn) => turn.strategy_id !== strategyId);
    useOrchestrationStore.setState({ turns: [...others, ...turns] });
    // An emptied list (a new session) leaves the mini-cache of the old one alone.
    if (turns.length > 0) useOrchestrationStore.getState().saveSessionTurns(id, turns);
  }

  // ------------------------------------------------------------ session storage (plain)

  function readStoredState(): Record<string, unknown> | null {
    try {
      const raw = deps.sessionStorage()?.getItem(stateKey(sessionId()));
      return raw ? triloguePart(JSON.parse(raw)) : null;
    } catch (error) {
      console.warn(`${tag} Could not read the stored trilogue state:`, error);
      return null;
    }
  }
  function writeStoredState(state: Record<string, unknown>, id = sessionId()): void {
    try {
      deps.sessionStorage()?.setItem(stateKey(id), JSON.stringify(state));
    } catch (error) {
      console.warn(`${tag} Could not store the trilogue state:`, error);
    }
  }
  function removeStoredState(): void {
    try {
      deps.sessionStorage()?.removeItem(stateKey(sessionId()));
    } catch (error) {
      console.warn(`${tag} Could not remove the stored trilogue state:`, error);
    }
  }
  function currentTrilogueState(): Record<string, unknown> | null {
    const held = get().trilogueState;
    if (held) return held;
    const read = readStoredState();
    if (read) set({ trilogueState: read });
    return read;
  }

  // ------------------------------------------------------------ provisional turn

  function dropProvisional(): void {
    if (provisionalTimer) clearTimeout(provisionalTimer);
    provisionalTimer = null;
    answers = new Map();
    set({ provisional: null, fallbacks: {} });
  }
  function touchProvisional(): void {
    if (provisionalTimer) clearTimeout(provisionalTimer);
    provisionalTimer = setTimeout(() => dropProvisional(), ORCHESTRATION_RUN_TIMEOUT_MS);
  }

  function context(apiKeys: Record<string, string>): TrilogueRequestContext {
    return runContext(sessionId(), deps, apiKeys);
  }

  function logRequest(label: string, request: RunRequest): void {
    logRunRequest(tag, label, request);
  }

  /** The result's service state: on the turn itself, else in its steps. */
  function stateOfResult(result: OrchestratorResult): StrategySpecificState | undefined {
    return stateOnTurn(result.turn) ?? strategyStateOfResult(result);
  }

  /**
   * Runs one stream and stores its turn. With `models` a provisional turn shows the
   * answers as they come. Rejects with the failure's text.
   */
  function runStream(request: RunRequest, models: readonly string[] | null, turnIndex: number): Promise<Turn> {
    const sentEpoch = epoch;
    const sentSession = sessionId();
    return new Promise<Turn>((resolve, reject) => {
      answers = new Map();
      const onAnswer = (response: StreamedModelResponse) => {
        if (!models || sentEpoch !== epoch) return;
        answers.set(response.model_id, response);
        touchProvisional();
        set({ provisional: buildProvisionalTrilogueTurn(turnIndex, strategyId, request, models, answers) });
      };
      const onFallback = (notice: StreamedFallback) => {
        if (!models || sentEpoch !== epoch) return;
        const from = notice.from_model ?? '';
        if (from)
          set({
            fallbacks: {
              ...get().fallbacks,
              [from]: { fromModel: from, toModel: notice.to_model ?? '', reason: notice.reason ?? '' },
            },
          });
        touchProvisional();
      };
      const onComplete = (result: OrchestratorResult | null) => {
        if (sentEpoch !== epoch) {
          console.warn(`${tag} Result of session ${sentSession} arrived after it was left; not shown.`);
          reject(new Error(orchestrationErrorCodes.ORCHESTRATOR_NO_RESULT));
          return;
        }
        const turn = result?.turn;
        if (!result || !turn) {
          dropProvisional();
          reject(new Error(orchestrationErrorCodes.ORCHESTRATOR_NO_RESULT));
          return;
        }
        if (hasTurnErrors(turn)) {
          dropProvisional();
          reject(new Error(turnErrorMessage(turn, t)));
          return;
        }
        const placed = replaceOrAppend(ownTurns(), turn, strategyId);
        if (placed.replaced) console.warn(`${tag} Turn ${turn.turn_index} replaced a record with the same index`);
        dropProvisional();
        setStoreTurns(placed.turns);
        const state = stateOfResult(result);
        if (state && !adaptive) {
          const part = triloguePart(state);
          if (part) {
            set({ trilogueState: part });
            writeStoredState(part);
          }
        }
        resolve(turn);
      };
      const onError = (text: string) => {
        if (sentEpoch === epoch) dropProvisional();
        reject(new Error(text));
      };
      logRequest(`${String(request.strategy_params.action)} request`, request);
      void deps.runStream(request, onAnswer, onComplete, onError, undefined, onFallback);
    });
  }

  // ------------------------------------------------------------ first turn

  /** The panel's request: resolves once the first turn is stored, rejects with the failure's text. */
  async function runFirstTurn(request: RunRequest): Promise<void> {
    const models = request.strategy_params.selected_models ?? [];
    try {
      await runStream({ ...request, session_id: sessionId() }, models, 0);
    } catch (error) {
      dropProvisional();
      throw error instanceof Error ? error : new Error(messageOf(error));
    }
  }

  // ------------------------------------------------------------ next-turn settings

  /** The adaptive view's next-turn settings start from the session's configuration, once per session. */
  function takeSettingsFrom(config: TrilogueConfiguration | null): void {
    if (!adaptive || !config || settingsTakenFor === sessionId()) return;
    settingsTakenFor = sessionId();
    set({
      debateMode: config.debateMode,
      summaryModelId: config.summaryModelId,
      enableSummary: config.enableSummary,
      maxSummaryTokens: config.maxSummaryTokens,
    });
  }

  // ------------------------------------------------------------ continue

  async function continueTurn(): Promise<void> {
    const s = get();
    if (s.continuing || s.provisional) return;
    const config = configuration();
    if (adaptive && !config) {
      set({ error: t('strategies:crossDialogue.view.errors.missingConfiguration') });
      return;
    }
    const sentEpoch = epoch;
    set({ continuing: true, error: null });
    try {
      const debate = trilogueTurns();
      const shown = shownTurns();
      const lastState = stateOnTurn(debate[debate.length - 1]);
      if (debate.length > 0) {
        try {
          await deps.restoreSession(sessionId(), strategyId, adaptive ? shown : debate, lastState ?? null);
        } catch (error) {
          if (sentEpoch === epoch) set({ error: await describeRestoreError(error, t) });
          return;
        }
      }
      let request: RunRequest;
      let models: string[];
      if (adaptive) {
        const c = config as TrilogueConfiguration;
        models = c.selectedModels;
        const keys = await collectSessionKeys(deps, models, get().summaryModelId ?? '', get().enableSummary);
        if (keys.missingLabels.length > 0) {
          set({ error: t('errors:apiKeysMissing', { keys: keys.missingLabels.join(', ') }) });
          return;
        }
        let aliases: Record<string, string> | null = null;
        if (c.anonymizationEnabled && models.length === 3) {
          aliases = {};
          for (const id of models) aliases[id] = anonymizedModelAlias(id, models, true, t) ?? id;
        }
        const firstModels = sessionModels(shown[0], true);
        if (firstModels.join('|') !== models.join('|'))
          console.warn(`${tag} Configuration models differ from the first turn's:`, models, firstModels);
        request = buildAdaptiveContinueRequest(context(keys.apiKeys), {
          intervention: get().intervention,
          focusOnly: get().focusOnly,
          debateMode: get().debateMode,
          routerAutoAdjust: get().routerAutoAdjust,
          enableSummary: get().enableSummary,
          summaryModelId: get().summaryModelId,
          maxSummaryTokens: get().maxSummaryTokens,
          aliases,
          generationParams: c.modelGenerationParams,
          state: lastState,
        });
      } else {
        const state = currentTrilogueState();
        if (state && !stateHoldsThreeModels(state)) {
          set({ error: t('errors:invalidSessionState') });
          return;
        }
        models = config?.selectedModels ?? (state?.model_ids as string[] | undefined) ?? [];
        const keys = await collectSessionKeys(deps, models, null, false);
        if (keys.missingLabels.length > 0) {
          set({ error: t('errors:apiKeysMissing', { keys: keys.missingLabels.join(', ') }) });
          return;
        }
        request = buildPlainContinueRequest(context(keys.apiKeys), { intervention: get().intervention, state });
      }
      await runStream(request, models, debate.length);
      if (sentEpoch !== epoch) return;
      set({ intervention: '', focusOnly: false });
      // A continued turn is saved at once, so closing the program loses nothing.
      await save();
    } catch (error) {
      if (sentEpoch === epoch) {
        dropProvisional();
        set({ error: messageOf(error) || t('errors:continueTurnFailed') });
      }
    } finally {
      if (sentEpoch === epoch) set({ continuing: false });
    }
  }

  // ------------------------------------------------------------ analysis

  async function analyse(): Promise<void> {
    const config = configuration();
    const modelId = get().analysisModelId;
    if (!config || !modelId) {
      set({ error: t('strategies:crossDialogue.view.errors.missingConfigurationOrSummaryModel') });
      return;
    }
    // One analysis at a time: the button stays disabled until this one has ended.
    if (analysisGuard || get().analysing) return;
    analysisGuard = true;
    const sentEpoch = epoch;
    set({ analysing: true, error: null });
    try {
      let stateForRequest: StrategySpecificState | undefined;
      if (adaptive) {
        const own = ownTurns();
        if (own.length > 0) {
          stateForRequest = stateOnTurn(own[own.length - 1]);
          try {
            await deps.restoreSession(sessionId(), strategyId, own, stateForRequest ?? null);
          } catch (error) {
            if (sentEpoch === epoch) set({ error: await describeRestoreError(error, t) });
            return;
          }
        }
      } else {
        const state = currentTrilogueState();
        if (state) stateForRequest = { [TRILOGUE_STATE_KEY]: state };
      }
      const models =
        config.selectedModels.length > 0
          ? config.selectedModels
          : ((get().trilogueState?.model_ids as string[] | undefined) ?? []);
      const keys = await collectSessionKeys(deps, models, null, false, modelId);
      if (keys.missingLabels.length > 0) {
        set({ error: t('errors:apiKeysMissing', { keys: keys.missingLabels.join(', ') }) });
        return;
      }
      const request = buildTrilogueAnalysisRequest(strategyId, context(keys.apiKeys), {
        modelId,
        mode: get().analysisMode,
        anonymise: config.anonymizationEnabled,
        globalParams: deps.settings().synthesisGenerationParams,
        sessionParams: get().sessionSynthesisParams,
        state: stateForRequest,
      });
      await runStream(request, null, 0);
      if (sentEpoch !== epoch) return;
      await save();
    } catch (error) {
      if (sentEpoch === epoch) set({ error: messageOf(error) || t('errors:summaryGenerationFailed') });
    } finally {
      analysisGuard = false;
      if (sentEpoch === epoch) set({ analysing: false });
    }
  }

  // ------------------------------------------------------------ cancel last turn

  async function cancelLastTurn(): Promise<void> {
    const own = ownTurns();
    if (own.length <= 1 || get().deleting) return;
    const asked = Math.max(...own.map((turn) => turn.turn_index ?? 0));
    if (!deps.confirm(t('errors:confirmDeleteTurn', { turnIndex: asked }))) return;
    const id = sessionId();
    set({ deleting: true });
    try {
      const reply = await deps.deleteLastTurn(id);
      const deleted = reply.deleted_turn_index;
      // The service removed one turn: only the last record with that index goes,
      // so an analysis sharing the index of the turn before stays.
      const matching = own.map((turn, i) => ((turn.turn_index ?? 0) === deleted ? i : -1)).filter((i) => i >= 0);
      const remove = matching.length > 0 ? matching[matching.length - 1] : -1;
      const remaining = own.filter((_, i) => i !== remove);
      setStoreTurns(remaining, id);
      if (!adaptive) {
        removeStoredState();
        set({ trilogueState: null });
      }
      const stored = deps.getSession(id);
      if (stored) {
        const snapshot = recalculateSnapshotMetrics({
          ...stored,
          turns: remaining,
          turnCount: remaining.filter((turn) => !isSynthesisPseudoTurn(turn)).length,
          updatedAt: new Date().toISOString(),
        });
        await deps.saveSessionAndVerify(id, snapshot);
        set({ savedSnapshot: snapshot });
      } else if (useMetricsStore.getState().getSession(id)) {
        useMetricsStore
          .getState()
          .updateSession(id, { turnCount: remaining.filter((turn) => !isSynthesisPseudoTurn(turn)).length });
      }
    } catch (error) {
      set({ error: t('errors:deleteTurnFailed', { message: messageOf(error) }) });
    } finally {
      set({ deleting: false });
    }
  }

  // ------------------------------------------------------------ save

  function holdStatus(): void {
    if (statusTimer) clearTimeout(statusTimer);
    statusTimer = setTimeout(() => {
      statusTimer = null;
      set({ saveStatus: 'idle' });
      refreshSaveStatus();
    }, SAVE_STATUS_HOLD_MS);
  }

  async function save(): Promise<void> {
    if (get().provisional && !get().continuing) return;
    const id = sessionId();
    const turns = ownTurns();
    const snapshot = buildTrilogueSnapshot({
      id,
      strategyId,
      turns,
      configuration: configuration(),
      previous: deps.getSession(id),
      sessionSynthesisParams: get().sessionSynthesisParams,
      state: adaptive ? null : currentTrilogueState(),
      adaptiveMetrics: adaptive ? (extractAdaptiveMetrics(trilogueTurns().at(-1)) ?? null) : null,
      defaultTitle: adaptive
        ? t('strategies:crossTrilogueAdaptive.view.fallbacks.defaultTitle')
        : t('strategies:crossTrilogue.view.title'),
      now: new Date(),
    });
    if (!snapshot) {
      set({ saveStatus: 'idle' });
      return;
    }
    set({ saveStatus: 'saving' });
    try {
      await deps.saveSession(snapshot);
      set({ savedSnapshot: snapshot, saveStatus: 'saved' });
    } catch (error) {
      if (isQuotaFailure(error)) {
        console.warn(`${tag} localStorage quota exceeded, session not saved`);
        if (adaptive) set({ error: orchestrationErrorCodes.LOCAL_STORAGE_QUOTA_EXCEEDED });
      } else console.error(`${tag} Save failed:`, error);
      set({ saveStatus: 'unsaved' });
    }
    holdStatus();
  }

  /** Between saves: unsaved when the turns differ from the last snapshot. */
  function refreshSaveStatus(): void {
    const status = get().saveStatus;
    if (status === 'saving' || status === 'saved') return;
    const debate = adaptive ? shownTurns() : trilogueTurns();
    if (debate.length === 0) {
      if (status !== 'idle') set({ saveStatus: 'idle' });
      return;
    }
    const analyses = analysisTurnsOf(ownTurns());
    const dirty = isSessionDirty([...debate, ...analyses], debate.length, get().savedSnapshot);
    set({ saveStatus: dirty ? 'unsaved' : 'idle' });
  }

  // ------------------------------------------------------------ load and reset

  function resetState(patch: Partial<TrilogueLocalState> = {}): void {
    epoch += 1;
    dropProvisional();
    analysisGuard = false;
    set({
      sessionId: deps.newSessionId(),
      trilogueState: null,
      savedSnapshot: null,
      saveStatus: 'idle',
      analysing: false,
      continuing: false,
      error: null,
      analysisModelId: null,
      sessionSynthesisParams: {},
      debateMode: 'balanced',
      summaryModelId: null,
      enableSummary: true,
      maxSummaryTokens: 800,
      loadPending: null,
      ...patch,
    });
  }

  async function snapshotOf(id: string): Promise<SessionSnapshot | null> {
    let snapshot = deps.getSession(id) ?? null;
    const hasContent = (s: SessionSnapshot | null | undefined) =>
      !!s && ((s.turns?.length ?? 0) > 0 || (adaptive && (s.syntheses?.length ?? 0) > 0));
    if (!hasContent(snapshot)) {
      const loaded = await deps.loadSessionUnifiedAsync(id);
      snapshot = loaded.success && loaded.snapshot && hasContent(loaded.snapshot) ? loaded.snapshot : null;
    } else if (adaptive && snapshot && !snapshot.syntheses) {
      const loaded = await deps.loadSessionUnifiedAsync(id);
      if (loaded.snapshot?.syntheses?.length) {
        snapshot = { ...snapshot, syntheses: loaded.snapshot.syntheses };
        await deps
          .saveSession(snapshot)
          .catch((error) => console.warn(`${tag} Could not write back the analyses:`, error));
      }
    }
    return snapshot;
  }

  /** The turn list of a stored snapshot: its turns, or older analyses rebuilt from `syntheses`. */
  function turnsOfSnapshot(snapshot: SessionSnapshot): Turn[] {
    const turns = (snapshot.turns ?? [])
      .filter((turn) => turn.strategy_id === undefined || turn.strategy_id === strategyId)
      .map((turn) => ({ ...turn, strategy_id: strategyId }));
    if (!adaptive || turns.some((turn) => isSynthesisPseudoTurn(turn))) return adaptive ? storedTurnList(turns) : turns;
    const debate = uniqueTrilogueTurns(turns);
    const analyses = (snapshot.syntheses ?? []).map((record) => analysisTurnFromRecord(record, strategyId));
    return [...debate.map((turn) => ({ turn, rank: 0 })), ...analyses.map((turn) => ({ turn, rank: 1 }))]
      .sort((a, b) => (a.turn.turn_index ?? 0) - (b.turn.turn_index ?? 0) || a.rank - b.rank)
      .map((entry) => entry.turn);
  }

  async function load(id: string | null): Promise<void> {
    if (id === null) {
      if (lastLoadedId !== null) {
        lastLoadedId = null;
        resetState();
        setStoreTurns([]);
      }
      return;
    }
    if (id === lastLoadedId) return;
    lastLoadedId = id;
    epoch += 1;
    dropProvisional();
    set({ loadPending: id, analysisModelId: null });
    try {
      const snapshot = await snapshotOf(id);
      if (lastLoadedId !== id) return;
      if (!snapshot) {
        console.warn(`${tag} Session ${id} has no turns to show`);
        return;
      }
      if (snapshot.strategyId && snapshot.strategyId !== strategyId) {
        console.warn(`${tag} Session ${id} belongs to ${snapshot.strategyId}; starting a new session.`);
        resetState();
        return;
      }
      const turns = turnsOfSnapshot(snapshot);
      // Sessions whose fallbacks named a fourth model are still ours; only a list
      // of debate models beyond three per turn marks a session of another kind.
      const perTurn = uniqueTrilogueTurns(turns).map(
        (turn) => new Set(turn.cycles.flatMap((c) => c.steps.flatMap((s) => s.model_ids ?? []))).size,
      );
      if (adaptive && perTurn.some((count) => count > 3)) {
        console.warn(
          `${tag} Session ${id} has more than 3 models in a turn (expected: 3). Session appears to mix multiple strategies — skipped to start a clean new session.`,
        );
        resetState();
        return;
      }
      set({
        sessionId: id,
        savedSnapshot: snapshot,
        saveStatus: 'idle',
        error: null,
        sessionSynthesisParams:
          (snapshot.config?.sessionSynthesisGenerationParams as SynthesisGenerationParams | undefined) ?? {},
      });
      setStoreTurns(turns, id);
      const storedState = snapshot.strategy_specific_state as Record<string, unknown> | undefined;
      if (!adaptive) {
        const part =
          storedState && typeof storedState === 'object' && storedState[TRILOGUE_STATE_KEY]
            ? triloguePart(storedState)
            : null;
        if (part) {
          set({ trilogueState: part });
          writeStoredState(part, id);
        }
        if (storedState) {
          set({ restoring: true });
          try {
            await deps.restoreSession(id, strategyId, turns, storedState);
          } catch (error) {
            console.warn(`${tag} Restore on opening failed:`, error);
          } finally {
            set({ restoring: false });
          }
        }
      } else if (!restoredSessions.has(id)) {
        const hasState = !!storedState && Object.keys(storedState).length > 0;
        if (!hasState && turns.length === 0)
          console.warn(`${tag} Session ${id} has neither state nor turns; read-only`);
        else {
          set({ restoring: true });
          try {
            await deps.restoreSession(id, snapshot.strategyId || strategyId, turns, hasState ? storedState : null);
            restoredSessions.add(id);
          } catch (error) {
            set({ error: await describeRestoreError(error, t) });
          } finally {
            set({ restoring: false });
          }
        }
      }
    } catch (error) {
      console.error(`${tag} Load of ${id} failed:`, error);
    } finally {
      if (lastLoadedId === id) set({ loadPending: null });
      refreshSaveStatus();
    }
  }

  function newSession(onResetSession: () => void): void {
    lastLoadedId = null;
    restoredSessions.clear();
    settingsTakenFor = null;
    resetState({ intervention: '', focusOnly: false });
    setStoreTurns([]);
    onResetSession();
  }

  /** A fresh view forgets this strategy's turns that an earlier view left in the shared store. */
  function attach(): void {
    if (loadedSessionId) return;
    if (ownTurns().length > 0)
      useOrchestrationStore.setState({ turns: storeTurns().filter((turn) => turn.strategy_id !== strategyId) });
  }

  // ------------------------------------------------------------ small actions

  function clickTurn(index: number): void {
    if (highlightTimer) clearTimeout(highlightTimer);
    if (adaptive && get().highlighted === index) {
      set({ highlighted: null });
      return;
    }
    set({ highlighted: index });
    highlightTimer = setTimeout(() => set({ highlighted: null }), HIGHLIGHT_MS[variant]);
  }

  function forceLevel(level: number): void {
    set({ debateMode: debateModeFromDivergence(level) });
  }

  function dispose(): void {
    epoch += 1;
    for (const timer of [provisionalTimer, statusTimer, highlightTimer]) if (timer) clearTimeout(timer);
  }

  return {
    variant,
    strategyId,
    tag,
    local,
    set,
    ownTurns,
    trilogueTurns,
    shownTurns,
    configuration,
    takeSettingsFrom,
    runFirstTurn,
    continueTurn,
    analyse,
    cancelLastTurn,
    save,
    refreshSaveStatus,
    load,
    newSession,
    attach,
    clickTurn,
    forceLevel,
    readStoredState,
    dispose,
  };
}

export type TrilogueSession = ReturnType<typeof createTrilogueSession>;
