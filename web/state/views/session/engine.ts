// One lifecycle for every debate screen: launch, stream, continue, analysis, cancel,
// save, load, resets and disposal, one action at a time. An adapter says what its
// strategy family does differently; a screen reads the engine's state.
import { createStore } from 'zustand/vanilla';
import { entriesBefore } from '@core/debate/crossDialogue';
import { countDebateTurns } from '@core/debate/synthesisTurn';
import { describeRestoreError, isSessionDirty } from '@core/debate/sessionUtils';
import { truncateResponseTextsForLogging } from '@core/service/logging';
import { ORCHESTRATION_RUN_TIMEOUT_MS } from '@core/service/stream';
import type {
  OrchestratorResult,
  RunRequest,
  StreamedFallback,
  StreamedModelResponse,
  Turn,
} from '@core/service/types';
import { isBusy, mayStart, type SessionAction } from '@core/session/activity';
import { buildProvisionalTurn, ProvisionalTurnLifetime } from '@core/session/provisional';
import { failureText, settleResult } from '@core/session/results';
import { saveFailureOf, withSessionTotals, type SaveFailure } from '@core/session/saving';
import { isLostStateError, serviceHoldsSession } from '@core/session/service';
import {
  lastEntryName,
  nextTurnIndex,
  placeTurn,
  removeCancelled,
  withProvisional,
  type EntryName,
} from '@core/session/turns';
import type { SessionSnapshot } from '@core/sessions/types';
import { apiKeysOrNull } from '@state/settings/runKeys';
import { registerSessionHolder } from '@state/views/sessionViewStores';
import type {
  KeyNeeds,
  RequestContext,
  ResultKind,
  SessionAdapter,
  SessionDeps,
  SessionForm,
  SessionState,
} from './types';

export const SAVE_STATUS_HOLD_MS = 2000;

export type SaveOutcome = { status: 'saved' } | { status: 'unsaved'; failure: SaveFailure | null };

type Settle = { ok: true } | { ok: false; error: string; lostState?: boolean };

/** The session a request was sent for, as it stood then: a late result is saved to it. */
interface Sent<F extends SessionForm, C> {
  id: string;
  state: SessionState<F, C>;
}

/** Marks which action holds the activity; a superseded action leaves it alone. */
interface Holder {
  action: SessionAction | 'restore' | 'load';
}

function entryText(name: EntryName, t: SessionDeps['translate']): string {
  if (name.kind === 'initial') return t('strategies:crossDialogue.turnCard.initialTurn');
  if (name.kind === 'turn') return t('strategies:crossDialogue.turnCard.crossTurn', { number: name.number });
  return t('errors:sessionEntries.analysis', { number: name.number });
}

export function createSession<F extends SessionForm, C, L>(adapter: SessionAdapter<F, C, L>, deps: SessionDeps) {
  const { tag } = adapter;
  const t = deps.translate;

  const fresh = (form: F, resetCount = 0): SessionState<F, C> => ({
    sessionId: deps.newSessionId(),
    turns: [],
    provisional: null,
    fallbacks: {},
    activity: 'idle',
    error: null,
    saveStatus: 'idle',
    saveFailure: null,
    savedSnapshot: null,
    form,
    config: null,
    strategyState: null,
    storedAnalyses: [],
    storedTotals: null,
    loading: null,
    resetCount,
  });

  const store = createStore<SessionState<F, C>>()(() => fresh(adapter.initialForm(deps)));
  const get = store.getState;
  const set = (patch: Partial<SessionState<F, C>>) => store.setState(patch);

  let disposed = false;
  let holder: Holder | null = null;
  /** the request whose answers the provisional turn shows */
  let streaming: object | null = null;
  let answers = new Map<string, StreamedModelResponse>();
  let lastLoaded: string | null = null;
  /** increments on each load, new session and reset: an older load's outcome, or an older new session, is dropped */
  let generation = 0;
  const deleted = new Set<string>();
  let statusTimer: ReturnType<typeof setTimeout> | null = null;
  const lifetime = new ProvisionalTurnLifetime(() => dropProvisional(), ORCHESTRATION_RUN_TIMEOUT_MS);

  const shown = (id: string) => !disposed && get().sessionId === id;

  function dropProvisional(): void {
    lifetime.stop();
    streaming = null;
    answers = new Map();
    if (get().provisional || Object.keys(get().fallbacks).length > 0) set({ provisional: null, fallbacks: {} });
  }

  function hold(action: Holder['action']): Holder {
    holder = { action };
    set({ activity: action });
    return holder;
  }

  function release(h: Holder): void {
    if (holder !== h) return;
    holder = null;
    if (!disposed) set({ activity: 'idle' });
  }

  function context(sessionId: string, apiKeys: Record<string, string>): RequestContext {
    return {
      sessionId,
      locale: deps.locale() || 'fr-FR',
      useWebSearch: deps.settings().useWebSearchForSession,
      apiKeys: apiKeysOrNull(apiKeys),
    };
  }

  function collectKeys(needs: KeyNeeds) {
    return deps.collectKeys({
      modelIds: needs.models,
      models: deps.settings().models,
      summaryModelId: needs.summaryModelId ?? null,
      enableSummary: needs.enableSummary,
      synthesisModelId: needs.analysisModelId ?? null,
    });
  }

  function logRequest(label: string, request: RunRequest): void {
    // Keys never reach the console.
    const { api_keys: _keys, ...rest } = request;
    console.log(`${tag} ${label}`, truncateResponseTextsForLogging(rest));
  }

  // ---------------------------------------------------------------- the service's copy

  /**
   * Restore before acting: the service learns the session only when it does not
   * hold it as the page does. A restore without turns asks what it holds; only a
   * difference sends the turns. Resolves with a failure text, or null.
   */
  async function ensureServiceHolds(state: SessionState<F, C>, probe = true): Promise<string | null> {
    const id = state.sessionId;
    if (deps.serviceSessions.has(id) || countDebateTurns(state.turns) === 0) return null;
    try {
      const reply = probe ? await deps.restoreSession(id, adapter.strategyId, []) : null;
      if (!serviceHoldsSession(reply, state.turns)) {
        await deps.restoreSession(id, adapter.strategyId, state.turns, adapter.restoreState(state));
      }
      deps.serviceSessions.add(id);
      return null;
    } catch (error) {
      return describeRestoreError(error, t);
    }
  }

  // ---------------------------------------------------------------- saving

  function snapshotOf(state: SessionState<F, C>): SessionSnapshot | null {
    const built = adapter.buildSnapshot(state, deps.getSession(state.sessionId), deps);
    return built ? withSessionTotals(built, state.storedTotals) : null;
  }

  /**
   * Stores a snapshot: the sessions held unsaved go first, so that the next save
   * after space returns stores everything. A refused snapshot is held in memory.
   */
  async function store_(snapshot: SessionSnapshot): Promise<SaveFailure | null> {
    const done = deps.unsaved.begin();
    try {
      return await storeNow(snapshot);
    } finally {
      done();
    }
  }

  async function storeNow(snapshot: SessionSnapshot): Promise<SaveFailure | null> {
    for (const waiting of deps.unsaved.all()) {
      if (waiting.id === snapshot.id || deleted.has(waiting.id)) continue;
      try {
        await deps.saveSession(waiting);
        deps.unsaved.release(waiting.id);
      } catch {
        break;
      }
    }
    try {
      await deps.saveSession(snapshot);
      deps.unsaved.release(snapshot.id);
      if (adapter.mirrorSnapshot) mirror(snapshot);
      return null;
    } catch (error) {
      const failure = saveFailureOf(error);
      deps.unsaved.hold(snapshot, failure);
      console.error(`${tag} Session not saved (${failure.reason}):`, snapshot.id, failure.message);
      return failure;
    }
  }

  function mirror(snapshot: SessionSnapshot): void {
    deps.mirrorSnapshot(snapshot.id, snapshot).then(
      () => console.log(`${tag} SessionSnapshot saved (frontend + backend):`, snapshot.id),
      (error: { response?: { status?: number; data?: unknown }; message?: string }) => {
        const data = error?.response?.data as { detail?: unknown } | undefined;
        console.warn(`${tag} Error while saving to backend (non-blocking):`, data?.detail ?? error?.message);
        if (error?.response?.status === 500 && data) console.warn(`${tag} 500 detail:`, data);
      },
    );
  }

  function holdStatus(): void {
    if (statusTimer) clearTimeout(statusTimer);
    statusTimer = setTimeout(() => {
      statusTimer = null;
      if (disposed) return;
      set({ saveStatus: 'idle' });
      refreshDirty();
    }, SAVE_STATUS_HOLD_MS);
  }

  /** The save action: "saved" only once storage holds the session. */
  async function save(): Promise<SaveOutcome> {
    const state = get();
    const snapshot = snapshotOf(state);
    if (!snapshot || deleted.has(state.sessionId)) {
      set({ saveStatus: 'idle' });
      return { status: 'unsaved', failure: null };
    }
    set({ saveStatus: 'saving' });
    const failure = await store_(snapshot);
    if (shown(snapshot.id)) {
      if (failure) set({ saveStatus: 'unsaved', saveFailure: failure });
      else set({ saveStatus: 'saved', saveFailure: null, savedSnapshot: snapshot });
      holdStatus();
    }
    return failure ? { status: 'unsaved', failure } : { status: 'saved' };
  }

  /** Dirty detection between saves: "unsaved" while the turns differ from the saved snapshot. */
  function refreshDirty(): void {
    const s = get();
    if (s.saveStatus === 'saved' || s.saveStatus === 'saving') return;
    const next =
      s.saveFailure || (s.turns.length > 0 && isSessionDirty(s.turns, countDebateTurns(s.turns), s.savedSnapshot))
        ? 'unsaved'
        : 'idle';
    if (s.saveStatus !== next) set({ saveStatus: next });
  }

  // ---------------------------------------------------------------- results

  /**
   * A completed turn goes to the session that sent it: placed and saved when that
   * session is shown, else saved to it from the state it was sent from (never to
   * a deleted session).
   */
  async function keep(sent: Sent<F, C>, turn: Turn, result: OrchestratorResult, kind: ResultKind): Promise<void> {
    if (deleted.has(sent.id)) return;
    deps.serviceSessions.add(sent.id);
    const base = shown(sent.id) ? get() : sent.state;
    const placed: SessionState<F, C> = {
      ...base,
      turns: placeTurn(base.turns, turn),
      strategyState: adapter.stateOfResult(result, turn) ?? base.strategyState,
    };
    const next = { ...placed, ...adapter.afterResult(placed, turn, kind, deps) };
    if (shown(sent.id)) {
      set({
        turns: next.turns,
        strategyState: next.strategyState,
        form: next.form,
        config: next.config,
      });
      deps.cacheTurns(sent.id, next.turns);
      await save();
      return;
    }
    console.log(`${tag} Result saved to the session that sent it:`, sent.id, `turn ${turn.turn_index ?? '?'}`);
    const snapshot = snapshotOf(next);
    if (snapshot) await store_(snapshot);
  }

  /** Runs one request; resolves once with its outcome. With `models`, a provisional turn shows the answers. */
  function stream(
    sent: Sent<F, C>,
    request: RunRequest,
    kind: ResultKind,
    models: string[] | null,
    abandoned: () => boolean = () => false,
  ): Promise<Settle> {
    const me = {};
    if (models) {
      dropProvisional();
      streaming = me;
    }
    const turnIndex = nextTurnIndex(sent.state.turns);
    const live = () => streaming === me && !abandoned() && shown(sent.id);
    // Paid answers are on their way: until the turn is stored, closing asks first.
    const done = deps.unsaved.begin();
    return new Promise<Settle>((resolve) => {
      let settled = false;
      const finish = (outcome: Settle) => {
        if (settled) return;
        settled = true;
        done();
        if (streaming === me) dropProvisional();
        resolve(outcome);
      };
      const onAnswer = (answer: StreamedModelResponse) => {
        if (!models || !live()) return;
        answers.set(answer.model_id, answer);
        lifetime.touch();
        set({
          provisional: buildProvisionalTurn({
            turnIndex,
            userMessage: request.user_message,
            strategyId: adapter.strategyId,
            strategyParams: request.strategy_params,
            models,
            answers,
          }),
        });
      };
      const onFallback = (notice: StreamedFallback) => {
        if (!models || !live()) return;
        const from = notice.from_model ?? '';
        if (from) {
          set({
            fallbacks: {
              ...get().fallbacks,
              [from]: { fromModel: from, toModel: notice.to_model ?? '', reason: notice.reason ?? '' },
            },
          });
        }
        lifetime.touch();
      };
      const onComplete = (result: OrchestratorResult | null) => {
        const settledResult = settleResult(result, t);
        if (!settledResult.ok) {
          finish({ ok: false, error: settledResult.error });
          return;
        }
        // The answers on screen paint first: placing and saving the turn (a few
        // hundred ms of work in a long session) waits for that frame. Kept before
        // the action ends, so that the next action sees the turn.
        void deps
          .afterPaint()
          .then(() => {
            if (streaming === me) dropProvisional();
            return keep(sent, settledResult.turn, settledResult.result, kind);
          })
          .finally(() => finish({ ok: true }));
      };
      const onError = (text: string) => finish({ ok: false, error: text, lostState: isLostStateError(text) });
      logRequest(`${kind} request`, request);
      deps.runStream(request, onAnswer, onComplete, onError, undefined, onFallback).catch((error: unknown) => {
        finish({ ok: false, error: failureText(error) });
      });
    });
  }

  /**
   * Runs a request, and once more after a restore when the service says it lost
   * the session. A continue past the family's time limit is reported failed; its
   * result, when it comes, still goes to its session.
   */
  async function run(
    sent: Sent<F, C>,
    request: RunRequest,
    kind: ResultKind,
    models: string[] | null,
  ): Promise<Settle> {
    let timedOut = false;
    const limitMs = kind === 'continue' ? adapter.continueTimeoutMs : null;
    const attempt = () => stream(sent, request, kind, models, () => timedOut);
    let running = attempt();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit =
      limitMs === null
        ? null
        : new Promise<Settle>((resolve) => {
            timer = setTimeout(() => {
              timedOut = true;
              if (shown(sent.id)) dropProvisional();
              // The service may keep the turn the page no longer waits for.
              deps.serviceSessions.delete(sent.id);
              resolve({ ok: false, error: t('errors:turnTimeout') });
            }, limitMs);
          });
    const race = (p: Promise<Settle>) => (limit ? Promise.race([p, limit]) : p);
    let outcome = await race(running);
    if (!outcome.ok && outcome.lostState && !timedOut) {
      deps.serviceSessions.delete(sent.id);
      const failure = await ensureServiceHolds(sent.state, false);
      if (failure) outcome = { ok: false, error: failure };
      else {
        running = attempt();
        outcome = await race(running);
      }
    }
    clearTimeout(timer);
    return outcome;
  }

  function failed(h: Holder, sentId: string, error: string, fallbackKey: string): void {
    if (holder !== h || !shown(sentId)) return;
    set({ error: error || t(fallbackKey) });
    console.error(`${tag} Request failed:`, error);
  }

  // ---------------------------------------------------------------- actions

  async function launch(given?: L): Promise<void> {
    const state = get();
    if (!mayStart('launch', state.activity, state.turns)) return;
    const input = adapter.launchInput(state, given);
    const refusal = adapter.checkLaunch(input, deps);
    if (refusal) {
      set({ error: refusal });
      return;
    }
    const h = hold('launch');
    set({ error: null, config: adapter.launchConfig(input) ?? get().config });
    const sent: Sent<F, C> = { id: state.sessionId, state: get() };
    try {
      const keys = await collectKeys(adapter.launchKeys(input, deps));
      if (keys.missingLabels.length > 0) {
        failed(h, sent.id, t('errors:apiKeysMissing', { keys: keys.missingLabels.join(', ') }), '');
        return;
      }
      const request = adapter.buildLaunch(input, context(sent.id, keys.apiKeys), deps);
      const models = request.strategy_params.selected_models ?? adapter.provisionalModels(sent.state, request);
      const outcome = await run(sent, request, 'launch', models);
      if (!outcome.ok) failed(h, sent.id, outcome.error, 'errors:initialTurnFailed');
    } catch (error) {
      failed(h, sent.id, failureText(error), 'errors:initialTurnFailed');
    } finally {
      release(h);
    }
  }

  /** After a failed launch: back to the configuration, with the form as it was. */
  function backToConfiguration(): void {
    const s = get();
    if (s.activity !== 'idle' || s.turns.length > 0) return;
    set({ config: null, error: null });
  }

  /**
   * A continue or an analysis on the shown session: checked, then the keys are
   * read while the service is asked about the session, then the request runs.
   */
  async function act(
    action: 'continue' | 'analysis',
    failure: string,
    prepare: (state: SessionState<F, C>, config: C | null) => string | null,
    needs: (state: SessionState<F, C>, config: C) => KeyNeeds,
    send: (sent: Sent<F, C>, config: C, ctx: RequestContext) => Promise<Settle>,
  ): Promise<void> {
    const state = get();
    if (!mayStart(action, state.activity, state.turns)) return;
    const config = adapter.configuration(state);
    const refusal = prepare(state, config);
    if (refusal || !config) {
      set({ error: refusal ?? t(failure) });
      return;
    }
    const h = hold(action);
    set({ error: null });
    const sent: Sent<F, C> = { id: state.sessionId, state };
    try {
      const keysRead = collectKeys(needs(state, config));
      keysRead.catch(() => undefined);
      const restoreFailure = await ensureServiceHolds(state);
      if (restoreFailure) {
        failed(h, sent.id, restoreFailure, failure);
        return;
      }
      const keys = await keysRead;
      if (keys.missingLabels.length > 0) {
        failed(h, sent.id, t('errors:apiKeysMissing', { keys: keys.missingLabels.join(', ') }), failure);
        return;
      }
      const outcome = await send(sent, config, context(sent.id, keys.apiKeys));
      if (!outcome.ok) failed(h, sent.id, outcome.error, failure);
    } catch (error) {
      failed(h, sent.id, failureText(error), failure);
    } finally {
      release(h);
    }
  }

  function continueTurn(): Promise<void> {
    return act(
      'continue',
      'errors:continueTurnFailed',
      adapter.checkContinue,
      (state, config) => adapter.continueKeys(state, config, deps),
      async (sent, config, ctx) => {
        const built = adapter.buildContinue(sent.state, config, ctx, deps);
        const models = adapter.provisionalModels(sent.state, built.request);
        const outcome = await run(sent, built.request, 'continue', models);
        if (outcome.ok && shown(sent.id)) {
          const patch: Partial<SessionState<F, C>> = { form: { ...get().form, intervention: '', focusOnly: false } };
          if (built.config) patch.config = built.config;
          set(patch);
        }
        return outcome;
      },
    );
  }

  function analyse(): Promise<void> {
    return act(
      'analysis',
      'errors:summaryGenerationFailed',
      adapter.checkAnalysis,
      (state, config) => adapter.analysisKeys(state, config, deps),
      (sent, config, ctx) => run(sent, adapter.buildAnalysis(sent.state, config, ctx, deps), 'analysis', null),
    );
  }

  async function cancelLastTurn(): Promise<void> {
    const asked = get();
    if (!mayStart('cancel', asked.activity, asked.turns)) return;
    const name = lastEntryName(asked.turns);
    if (!name) return;
    const removing = await deps.confirm({
      message: t('errors:sessionEntries.confirmCancel', { entry: entryText(name, t) }),
      act: t('common:questions.remove'),
      keep: t('common:questions.keep'),
    });
    // The page went on while the question was open: only the entry named is removed.
    const state = get();
    if (!removing || state.sessionId !== asked.sessionId || state.turns !== asked.turns) return;
    if (!mayStart('cancel', state.activity, state.turns)) return;
    const h = hold('cancel');
    const id = state.sessionId;
    try {
      // The service removes its own last turn: it must hold the turns the page shows.
      const restoreFailure = await ensureServiceHolds(state);
      if (restoreFailure) {
        failed(h, id, restoreFailure, 'errors:deleteTurnFailed');
        return;
      }
      const reply = await deps.deleteLastTurn(id);
      if (!shown(id) || deleted.has(id)) return;
      const current = get();
      const turns = removeCancelled(current.turns, reply.deleted_turn_index);
      const next = { ...current, turns };
      set({ turns, error: null, ...adapter.afterCancel?.(next, deps) });
      deps.serviceSessions.add(id);
      deps.cacheTurns(id, turns);
      await save();
    } catch (error) {
      failed(h, id, t('errors:deleteTurnFailed', { message: failureText(error) }), '');
    } finally {
      release(h);
    }
  }

  // ---------------------------------------------------------------- load, new session, resets

  function reset(kind: 'new' | 'clearing'): void {
    generation += 1;
    lastLoaded = null;
    holder = null;
    dropProvisional();
    const s = get();
    store.setState(fresh(adapter.resetForm(s.form, deps, kind), s.resetCount + (kind === 'new' ? 1 : 0)), true);
    deps.settings().setInterventionInputOpen(false);
  }

  /** Saves the session being left when storage does not hold it as shown. */
  async function leave(): Promise<void> {
    const s = get();
    if (s.turns.length === 0 || deleted.has(s.sessionId)) return;
    if (!s.saveFailure && !isSessionDirty(s.turns, countDebateTurns(s.turns), s.savedSnapshot)) return;
    const snapshot = snapshotOf(s);
    if (snapshot) await store_(snapshot);
  }

  /** Starts a new session; a session opened while the one left is being saved wins over it. */
  async function newSession(onResetSession?: () => void): Promise<void> {
    deps.cancelOpening();
    generation += 1;
    const mine = generation;
    await leave();
    if (mine !== generation) return;
    reset('new');
    onResetSession?.();
  }

  /** The layout forgot the loaded session: the screen starts over, unless it shows nothing. */
  async function clearingReset(): Promise<void> {
    const s = get();
    if (lastLoaded === null && s.turns.length === 0 && s.config === null) return;
    await leave();
    reset('clearing');
  }

  /** Opens a stored session; a later load or reset wins over a slower earlier one. */
  async function load(id: string | null): Promise<void> {
    if (id === null) return clearingReset();
    if (id === lastLoaded) return;
    lastLoaded = id;
    generation += 1;
    const mine = generation;
    dropProvisional();
    const h = hold('load');
    set({ loading: id, error: null });
    let snapshot: SessionSnapshot | null = null;
    try {
      snapshot = deps.unsaved.get(id) ?? (await deps.findSnapshot(id));
    } catch (error) {
      console.error(`${tag} Load of ${id} failed:`, error);
    }
    if (mine !== generation) return;
    const read = snapshot ? adapter.readSnapshot(snapshot, deps) : null;
    if (!snapshot || !read) {
      release(h);
      set({ loading: null });
      if (snapshot) {
        console.warn(`${tag} Session ${id} is not one this screen shows; starting a new session.`);
        reset('clearing');
      } else console.warn(`${tag} Session not found:`, id);
      return;
    }
    const unsaved = deps.unsaved.failure(id);
    const s = get();
    set({
      sessionId: id,
      turns: read.turns,
      config: read.config,
      form: { ...s.form, ...read.form },
      strategyState: read.strategyState,
      storedAnalyses: read.storedAnalyses,
      storedTotals: snapshot,
      savedSnapshot: unsaved ? (deps.getSession(id) ?? null) : snapshot,
      saveStatus: unsaved ? 'unsaved' : 'idle',
      saveFailure: unsaved ?? null,
      loading: null,
    });
    deps.cacheTurns(id, read.turns);
    release(h);
    // Restore on open: only what the service lacks goes out.
    if (deps.serviceSessions.has(id) || countDebateTurns(read.turns) === 0) return;
    const r = hold('restore');
    const failure = await ensureServiceHolds(get());
    if (failure && holder === r && shown(id)) set({ error: failure });
    release(r);
  }

  /** The session was deleted from the history: it leaves the screen, and no late result brings it back. */
  function sessionDeleted(id: string): void {
    deleted.add(id);
    deps.unsaved.release(id);
    deps.serviceSessions.delete(id);
    if (get().sessionId === id) reset('clearing');
  }

  // ---------------------------------------------------------------- subscriptions and disposal

  let detachAll: (() => void) | null = null;

  /**
   * Attaches the session to its screen: dirty detection, the picker's running
   * flag, deletions from the history. Returns the detach; a detached session
   * still saves the results of its requests to the sessions that sent them.
   */
  function attach(): () => void {
    if (detachAll) return detachAll;
    disposed = false;
    const unsubscribe = store.subscribe((next, prev) => {
      if (isBusy(next.activity) !== isBusy(prev.activity)) deps.setRunning(isBusy(next.activity));
      if (next.turns !== prev.turns || next.savedSnapshot !== prev.savedSnapshot || next.saveStatus !== prev.saveStatus)
        refreshDirty();
    });
    const unregister = registerSessionHolder({ sessionDeleted });
    if (isBusy(get().activity)) deps.setRunning(true);
    detachAll = () => {
      detachAll = null;
      disposed = true;
      lifetime.stop();
      if (statusTimer) clearTimeout(statusTimer);
      unsubscribe();
      unregister();
      if (isBusy(get().activity)) deps.setRunning(false);
    };
    return detachAll;
  }

  attach();

  function dispose(): void {
    detachAll?.();
  }

  return {
    adapter,
    store,
    setForm: (patch: Partial<F>) => set({ form: { ...get().form, ...patch } }),
    setError: (error: string | null) => set({ error }),
    launch,
    backToConfiguration,
    continueTurn,
    analyse,
    cancelLastTurn,
    save,
    load,
    newSession,
    sessionDeleted,
    attach,
    dispose,
  };
}

export type Session<F extends SessionForm, C, L> = ReturnType<typeof createSession<F, C, L>>;

/** The entries a screen lists: the newest the family shows, then the provisional turn. */
export function shownEntries<F extends SessionForm, C>(
  state: Pick<SessionState<F, C>, 'turns' | 'provisional'>,
  cap: number | null,
): Turn[] {
  const turns = cap !== null && state.turns.length > cap ? state.turns.slice(-cap) : state.turns;
  return withProvisional(turns, state.provisional);
}

/**
 * The entries a screen lists, each with the debate turns and analyses the whole
 * session holds before it: a card is numbered in the session, whatever part of it
 * is shown, as the cancel question and the charts number it.
 */
export function numberedEntries<F extends SessionForm, C>(
  state: Pick<SessionState<F, C>, 'turns' | 'provisional'>,
  cap: number | null,
): { entries: Turn[]; before: { debate: number; analyses: number }[] } {
  const all = withProvisional(state.turns, state.provisional);
  const entries = shownEntries(state, cap);
  return { entries, before: entriesBefore(all).slice(all.length - entries.length) };
}
