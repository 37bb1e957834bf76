import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { adaptiveVariant, plainVariant, type CrossVariant } from '@core/debate/crossDialogue';
import { modelCatalogue } from '@core/models/catalogue';
import type {
  DeleteLastTurnResponse,
  OrchestratorResult,
  RunRequest,
  StreamedModelResponse,
  Turn,
} from '@core/service/types';
import type { SessionSnapshot } from '@core/sessions/types';
import { makeSnapshot, makeTurn } from '@state/sessions/testing';
import { useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import { useSettingsStore } from '@state/settings/settingsStore';
import { useCrossDialogueAdaptiveStore, useCrossDialogueStore } from './crossDialogueStores';
import { createCrossSession, type CrossSession, type CrossSessionDeps } from './crossSession';

const SECRET = 'sk-very-secret-key';

interface PendingStream {
  request: RunRequest;
  answer: (r: Partial<StreamedModelResponse> & { model_id: string }) => void;
  complete: (result: OrchestratorResult | null) => void;
  fail: (text: string) => void;
}

function turnOf(index: number, models = ['gpt-4o', 'claude-opus-4-8'], error: string | null = null): Turn {
  return {
    turn_index: index,
    turn_id: `turn-${index}`,
    strategy_id: 'cross_dialogue_adaptive',
    strategy_params: { action: index === 0 ? 'initial' : 'continue', selected_models: models },
    cycles: [
      {
        index: 0,
        steps: models.map((model, i) => ({
          step_type: 'generate',
          executor: 'llm',
          model_ids: [model],
          prompt_frame_id: null,
          output_payload: {
            outputs: [
              {
                model_id: model,
                response_text: `${model} ${index}`,
                tokens_in: 10,
                tokens_out: 5,
                cost_eur: 0.01,
                error: i === 1 ? error : null,
              },
            ],
            metrics: { tokens_in_cumulative: 10, tokens_total_cumulative: 15 },
            strategy_specific_state: { cross_dialogue_adaptive: { turn: index } },
          },
        })),
      },
    ],
  };
}

let streams: PendingStream[];
let deps: CrossSessionDeps;
let session: CrossSession;
let stored: Record<string, SessionSnapshot>;

function makeDeps(patch: Partial<CrossSessionDeps> = {}): CrossSessionDeps {
  return {
    runStream: vi.fn(async (request, onModelResponse, onComplete, onError) => {
      streams.push({
        request,
        answer: (r) => onModelResponse({ response_text: '', cost_eur: 0, ...r }),
        complete: onComplete,
        fail: onError,
      });
    }),
    restoreSession: vi.fn(async () => ({ restored: true })),
    deleteLastTurn: vi.fn(async () => ({ deleted_turn_index: 1 })),
    collectKeys: vi.fn(async ({ modelIds }) => ({
      apiKeys: { openai: SECRET, anthropic: SECRET },
      missingLabels: modelIds.includes('claude-haiku-4-5-20251001') ? ['Anthropic'] : [],
    })),
    saveSession: vi.fn(async (snapshot: SessionSnapshot) => {
      stored[snapshot.id] = snapshot;
    }),
    getSession: vi.fn((id: string) => stored[id]),
    loadSnapshot: vi.fn(async (id: string) => stored[id] ?? null),
    loadSessionUnifiedAsync: vi.fn(async (id: string) => ({ success: false, turns: [], sessionId: id })),
    loadSessionUnified: vi.fn((id: string) => ({ success: false, turns: [], sessionId: id })),
    saveSessionAndVerify: vi.fn(async (id: string, snapshot: SessionSnapshot) => {
      stored[id] = snapshot;
    }),
    mirrorSnapshot: vi.fn(async () => ({})),
    settings: () => useSettingsStore.getState(),
    translate: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    locale: () => 'en-US',
    newSessionId: (() => {
      let n = 0;
      return () => `session-${++n}`;
    })(),
    confirm: () => true,
    ...patch,
  };
}

const flush = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};

function start(variant: CrossVariant = adaptiveVariant, patch: Partial<CrossSessionDeps> = {}) {
  deps = makeDeps(patch);
  session = createCrossSession(variant, deps);
  session.setForm({ subject: 'Hot dogs', selectedModels: ['gpt-4o', 'claude-opus-4-8'], analysisModelId: 'gpt-4o' });
  return session;
}

async function launched(variant: CrossVariant = adaptiveVariant, patch: Partial<CrossSessionDeps> = {}) {
  start(variant, patch);
  const launching = session.launch();
  await flush();
  streams[0].complete({ turn: turnOf(0), output_payload: {} });
  await launching;
  await flush();
  streams = [];
  return session;
}

beforeEach(() => {
  streams = [];
  stored = {};
  useCrossDialogueAdaptiveStore.getState().reset();
  useCrossDialogueStore.getState().reset();
  useOrchestrationStore.setState({ turns: [] });
  useSettingsStore.setState({
    models: modelCatalogue.map((m) => ({ ...m, enabled: true })),
    selectedOrchestrationModels: ['gpt-4o', 'claude-opus-4-8'],
    defaultSummaryModelId: null,
    useWebSearchForSession: false,
  });
  for (const method of ['log', 'info', 'warn', 'error'] as const)
    vi.spyOn(console, method).mockImplementation(() => undefined);
});

afterEach(() => {
  session?.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('launch refusals: nothing is sent', () => {
  it.each<[string, Parameters<CrossSession['setForm']>[0], string, boolean]>([
    ['blank subject', { subject: '  ' }, 'strategies:crossDialogue.view.errors.emptyInitialPrompt', false],
    ['one model', { selectedModels: ['gpt-4o'] }, 'strategies:crossDialogue.view.errors.minTwoModelsRequired', false],
    [
      'unknown id',
      { selectedModels: ['gpt-4o', 'ghost'] },
      'strategies:crossDialogue.view.errors.modelsNotAvailable {"models":"ghost (introuvable)"}',
      false,
    ],
    [
      'missing key',
      { selectedModels: ['gpt-4o', 'claude-haiku-4-5-20251001'] },
      'errors:apiKeysMissing {"keys":"Anthropic"}',
      true,
    ],
  ])('%s', async (_case, patch, error, configStored) => {
    start();
    session.setForm(patch);
    await session.launch();
    expect(deps.runStream).not.toHaveBeenCalled();
    const s = useCrossDialogueAdaptiveStore.getState();
    expect(s.lastError).toBe(error);
    expect(s.config !== null).toBe(configStored);
    expect(s.isInitializing).toBe(false);
    expect(session.local.getState().busy).toBeNull();
  });

  it('the plain screen words unavailable models in French', async () => {
    start(plainVariant);
    session.setForm({ selectedModels: ['gpt-4o', 'ghost'] });
    await session.launch();
    expect(useCrossDialogueStore.getState().lastError).toBe(
      'Les modèles suivants ne sont pas disponibles : ghost (introuvable). Vérifiez vos clés API et réessayez.',
    );
  });

  it('a failed launch leaves a way back to the configuration', async () => {
    start();
    session.setForm({ selectedModels: ['gpt-4o', 'claude-haiku-4-5-20251001'] });
    await session.launch();
    expect(useCrossDialogueAdaptiveStore.getState().config).not.toBeNull();
    session.backToConfiguration();
    expect(useCrossDialogueAdaptiveStore.getState().config).toBeNull();
    expect(session.local.getState().configCardOpen).toBe(true);
    expect(session.local.getState().form.subject).toBe('Hot dogs');
  });
});

describe('launch', () => {
  it('streams answers into a provisional turn, then adds and saves the turn', async () => {
    start();
    const launching = session.launch();
    await flush();
    expect(useCrossDialogueAdaptiveStore.getState().isInitializing).toBe(true);
    streams[0].answer({ model_id: 'claude-opus-4-8', response_text: 'B first' });
    await flush();
    const provisional = session.local.getState().streamingTurn;
    expect(provisional?.cycles[0].steps.map((s) => s.prompt_frame_id)).toEqual([
      'streaming-pending-gpt-4o',
      'streaming-claude-opus-4-8',
    ]);
    streams[0].complete({ turn: turnOf(0), output_payload: {} });
    await launching;
    await flush();
    const s = useCrossDialogueAdaptiveStore.getState();
    expect(s.turns).toHaveLength(1);
    expect(s.isInitializing).toBe(false);
    expect(s.activeSessionId).toBe('session-1');
    expect(session.local.getState().streamingTurn).toBeNull();
    expect(session.local.getState().strategyState).toEqual({ cross_dialogue_adaptive: { turn: 0 } });
    expect(stored['session-1'].turns).toHaveLength(1);
    expect(session.local.getState().saveStatus).toBe('saved');
  });

  it('a turn in which a model failed adds nothing, drops the streamed answers and names the model', async () => {
    start();
    const launching = session.launch();
    await flush();
    streams[0].answer({ model_id: 'gpt-4o', response_text: 'A answered' });
    await flush();
    expect(session.local.getState().streamingTurn).not.toBeNull();
    streams[0].complete({ turn: turnOf(0, ['gpt-4o', 'claude-opus-4-8'], 'Error code: 429') });
    await launching;
    expect(session.local.getState().streamingTurn).toBeNull();
    const s = useCrossDialogueAdaptiveStore.getState();
    expect(s.turns).toHaveLength(0);
    expect(s.lastError).toBe('errors:quotaError {"models":"claude-opus-4-8"}');
    expect(deps.saveSession).not.toHaveBeenCalled();
  });

  it('no provider key reaches the console', async () => {
    start();
    const launching = session.launch();
    await flush();
    streams[0].complete({ turn: turnOf(0) });
    await launching;
    expect(streams.length + 1).toBeGreaterThan(0);
    const logged = [console.log, console.info, console.warn, console.error]
      .flatMap((fn) => (fn as unknown as { mock: { calls: unknown[][] } }).mock.calls)
      .map((args) => JSON.stringify(args));
    expect(logged.length).toBeGreaterThan(0);
    expect(logged.join('\n')).not.toContain(SECRET);
  });
});

describe('continue', () => {
  it('sends the intervention once, then clears it', async () => {
    await launched();
    session.setForm({ intervention: 'Mustard?', focusOnly: true });
    const continuing = session.continueTurn();
    await flush();
    expect(deps.restoreSession).toHaveBeenCalledWith('session-1', 'cross_dialogue_adaptive', expect.any(Array));
    expect(streams[0].request.strategy_params).toMatchObject({
      user_intervention: 'Mustard?',
      intervention_focus_only: true,
    });
    expect(streams[0].request.strategy_specific_state).toEqual({ cross_dialogue_adaptive: { turn: 0 } });
    streams[0].complete({ turn: turnOf(1) });
    await continuing;
    expect(useCrossDialogueAdaptiveStore.getState().turns).toHaveLength(2);
    expect(session.local.getState().form).toMatchObject({ intervention: '', focusOnly: false });
  });

  it.each<[string, boolean]>([
    ['the run waits for the restore', true],
    ['a failed restore sends no run', false],
  ])('reads the keys while the restore is in flight: %s', async (_case, restored) => {
    await launched();
    let finish!: (ok: boolean) => void;
    vi.mocked(deps.restoreSession).mockImplementation(
      () =>
        new Promise((resolve, reject) => {
          finish = (ok) => (ok ? resolve({ restored: true } as never) : reject(new Error('restore refused')));
        }),
    );
    vi.mocked(deps.collectKeys).mockClear();
    const continuing = session.continueTurn();
    await flush();
    expect(deps.collectKeys).toHaveBeenCalledTimes(1);
    expect(streams).toHaveLength(0);
    finish(restored);
    await flush();
    expect(streams).toHaveLength(restored ? 1 : 0);
    if (restored) {
      expect(streams[0].request.api_keys).toMatchObject({ openai: SECRET });
      streams[0].complete({ turn: turnOf(1) });
    }
    await continuing;
    expect(deps.collectKeys).toHaveBeenCalledTimes(1);
    expect(useCrossDialogueAdaptiveStore.getState().turns).toHaveLength(restored ? 2 : 1);
  });

  it.each<[string, boolean, string | null, number]>([
    ['a lost state is restored from the stored snapshot and retried once', true, null, 2],
    ['a second loss shows the continue failure', false, 'errors:continueTurnFailed', 1],
  ])('%s', async (_case, secondSucceeds, error, turns) => {
    await launched();
    stored['session-1'] = makeSnapshot('session-1', [turnOf(0)], { strategy_specific_state: { kept: 1 } });
    const continuing = session.continueTurn();
    await flush();
    streams[0].fail('{"rawMessage":"Aucun état de dialogue trouvé pour session-1"}');
    await flush();
    expect(deps.restoreSession).toHaveBeenLastCalledWith('session-1', 'cross_dialogue_adaptive', [turnOf(0)], {
      kept: 1,
    });
    expect(streams).toHaveLength(2);
    if (secondSucceeds) streams[1].complete({ turn: turnOf(1) });
    else streams[1].fail('{"rawMessage":"Aucun état de dialogue trouvé"}');
    await continuing;
    expect(useCrossDialogueAdaptiveStore.getState().turns).toHaveLength(turns);
    expect(useCrossDialogueAdaptiveStore.getState().lastError).toBe(error);
    expect(useCrossDialogueAdaptiveStore.getState().isContinuing).toBe(false);
  });

  it('the plain screen shows a lost state without retrying', async () => {
    await launched(plainVariant);
    const continuing = session.continueTurn();
    await flush();
    streams[0].fail('Aucun état de dialogue trouvé');
    await continuing;
    expect(streams).toHaveLength(1);
    expect(useCrossDialogueStore.getState().lastError).toBe('Aucun état de dialogue trouvé');
  });

  it('gives up after five minutes and drops the late result', async () => {
    await launched();
    vi.useFakeTimers();
    const continuing = session.continueTurn();
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(300_000);
    await continuing;
    expect(useCrossDialogueAdaptiveStore.getState().lastError).toBe('errors:turnTimeout');
    expect(useCrossDialogueAdaptiveStore.getState().isContinuing).toBe(false);
    streams[0].complete({ turn: turnOf(1) });
    await vi.advanceTimersByTimeAsync(0);
    expect(useCrossDialogueAdaptiveStore.getState().turns).toHaveLength(1);
  });
});

describe('continue, analysis and cancel exclude each other', () => {
  it.each<[string, (s: CrossSession) => Promise<void>]>([
    ['continue running', (s) => s.continueTurn()],
    ['analysis running', (s) => s.analyse()],
  ])('%s: the others send nothing', async (_case, first) => {
    await launched();
    useCrossDialogueAdaptiveStore.getState().addTurn(turnOf(1));
    const running = first(session);
    await flush();
    expect(streams).toHaveLength(1);
    await Promise.all([session.continueTurn(), session.analyse(), session.cancelLastTurn()]);
    expect(streams).toHaveLength(1);
    expect(deps.deleteLastTurn).not.toHaveBeenCalled();
    streams[0].complete({ turn: turnOf(2) });
    await running;
    expect(session.local.getState().busy).toBeNull();
  });

  it('cancel running: continue and analysis send nothing', async () => {
    let release: () => void = () => undefined;
    await launched(adaptiveVariant, {
      deleteLastTurn: vi.fn(
        () => new Promise<DeleteLastTurnResponse>((resolve) => (release = () => resolve({ deleted_turn_index: 1 }))),
      ),
    });
    useCrossDialogueAdaptiveStore.getState().addTurn(turnOf(1));
    const cancelling = session.cancelLastTurn();
    await flush();
    await Promise.all([session.continueTurn(), session.analyse()]);
    expect(streams).toHaveLength(0);
    release();
    await cancelling;
    expect(useCrossDialogueAdaptiveStore.getState().turns.map((t) => t.turn_index)).toEqual([0]);
  });
});

describe('a late result belongs to the session that sent it', () => {
  it('is saved to the old session, never added to the new one', async () => {
    await launched();
    const continuing = session.continueTurn();
    await flush();
    await session.newSession(() => undefined);
    expect(session.local.getState().currentSessionId).toBe('session-2');
    streams[0].complete({ turn: turnOf(1) });
    await continuing;
    await flush();
    expect(useCrossDialogueAdaptiveStore.getState().turns).toHaveLength(0);
    expect(useCrossDialogueAdaptiveStore.getState().lastError).toBeNull();
    expect(stored['session-1'].turns.map((t) => t.turn_index)).toEqual([0, 1]);
    expect(stored['session-2']).toBeUndefined();
  });

  it('a launch answered after "New session" becomes a saved session of its own', async () => {
    start();
    const launching = session.launch();
    await flush();
    await session.newSession(() => undefined);
    streams[0].complete({ turn: turnOf(0) });
    await launching;
    await flush();
    expect(useCrossDialogueAdaptiveStore.getState().turns).toHaveLength(0);
    expect(stored['session-1']).toMatchObject({
      title: 'Hot dogs',
      turnCount: 1,
      config: { selectedModels: ['gpt-4o', 'claude-opus-4-8'] },
    });
  });
});

describe('cancel the last turn', () => {
  it.each<[CrossVariant]>([[adaptiveVariant], [plainVariant]])(
    'removes the index the service reports (%s)',
    async (variant) => {
      const store = variant === adaptiveVariant ? useCrossDialogueAdaptiveStore : useCrossDialogueStore;
      await launched(variant, { deleteLastTurn: vi.fn(async () => ({ deleted_turn_index: 1 })) });
      const analysis = { ...makeTurn(2, { analysis: true }), strategy_id: variant.strategyId };
      store.getState().addTurn(turnOf(1));
      store.getState().addTurn(analysis);
      session.local.setState({ strategyState: { keep: 1 } });
      await session.cancelLastTurn();
      expect(store.getState().turns.map((t) => t.turn_index)).toEqual([0, 2]);
      expect(session.local.getState().strategyState).toEqual({ keep: 1 });
      expect(deps.saveSessionAndVerify).toHaveBeenCalledWith('session-1', expect.objectContaining({ turnCount: 1 }));
    },
  );
});

describe('analysis', () => {
  it.each<[CrossVariant]>([[adaptiveVariant], [plainVariant]])(
    'restores a session opened from the history before asking (%s)',
    async (variant) => {
      start(variant);
      const turns = [turnOf(0), turnOf(1)].map((t) => ({ ...t, strategy_id: variant.strategyId }));
      stored['old'] = {
        ...makeSnapshot('old', turns),
        strategyId: variant.strategyId,
        config: { selectedModels: ['gpt-4o', 'claude-opus-4-8'] },
      };
      await session.loadSession('old');
      await flush();
      vi.mocked(deps.restoreSession).mockClear();
      const order: string[] = [];
      vi.mocked(deps.restoreSession).mockImplementation(async () => {
        order.push('restore');
        return {};
      });
      vi.mocked(deps.runStream).mockImplementation(async (_r, _a, onComplete) => {
        order.push('run');
        onComplete({ turn: { ...makeTurn(2, { analysis: true }), strategy_id: variant.strategyId } });
      });
      await session.analyse();
      expect(order).toEqual(['restore', 'run']);
      expect(vi.mocked(deps.restoreSession).mock.calls[0].slice(0, 2)).toEqual(['old', variant.strategyId]);
    },
  );
});

describe('save status', () => {
  const quota = Object.assign(new Error('The quota has been exceeded.'), { name: 'QuotaExceededError' });
  it.each<[string, (() => Promise<void>) | null, string, string | null]>([
    ['stored', null, 'saved', null],
    ['storage refused', () => Promise.reject(new Error('Session session-1 was not saved')), 'unsaved', null],
    ['storage full', () => Promise.reject(quota), 'unsaved', 'errors:localStorageQuotaExceeded'],
  ])('%s', async (_case, failure, status, error) => {
    await launched();
    useCrossDialogueAdaptiveStore.getState().addTurn(turnOf(1));
    if (failure) vi.mocked(deps.saveSession).mockImplementation(failure);
    vi.useFakeTimers();
    const outcome = await session.save();
    expect(outcome.status).toBe(status);
    expect(session.local.getState().saveStatus).toBe(status);
    expect(useCrossDialogueAdaptiveStore.getState().lastError).toBe(error);
    if (failure) expect(session.local.getState().saveFailure).toBeTruthy();
    vi.advanceTimersByTime(2000);
    // The hold ends; a session that never reached storage stays unsaved.
    expect(session.local.getState().saveStatus).toBe(failure ? 'unsaved' : 'idle');
  });

  it('the plain screen mirrors a stored snapshot to the service without waiting', async () => {
    await launched(plainVariant, { mirrorSnapshot: vi.fn(() => Promise.reject(new Error('offline'))) });
    const outcome = await session.save();
    expect(outcome.status).toBe('saved');
    expect(deps.mirrorSnapshot).toHaveBeenCalledWith(
      'session-1',
      expect.objectContaining({ id: 'session-1', strategyId: 'cross_dialogue' }),
    );
  });
});

describe('loading', () => {
  it('keeps the router recommendations turn and previous level across a save and a load', async () => {
    await launched();
    useCrossDialogueAdaptiveStore.getState().updateAdaptiveMetrics({
      interaction_depths: [1, 3],
      divergence_adjusted: 0.75,
      router_recommendations: [
        {
          turn_index: 3,
          recommended_level: 0.75,
          reasoning: 'sharper',
          previous_level: 0.25,
          timestamp: 1_700_000_000_000,
        },
      ],
    });
    await session.save();
    session.dispose();
    useCrossDialogueAdaptiveStore.getState().reset();
    session = createCrossSession(adaptiveVariant, deps);
    await session.loadSession('session-1');
    expect(useCrossDialogueAdaptiveStore.getState().adaptiveMetrics?.router_recommendations).toEqual([
      {
        turn_index: 3,
        recommended_level: 0.75,
        reasoning: 'sharper',
        previous_level: 0.25,
        timestamp: 1_700_000_000_000,
      },
    ]);
    expect(useCrossDialogueAdaptiveStore.getState().turns).toHaveLength(1);
  });

  it('loads the same session once', async () => {
    start();
    stored['a'] = makeSnapshot('a', [turnOf(0)]);
    await session.loadSession('a');
    await session.loadSession('a');
    expect(deps.restoreSession).toHaveBeenCalledTimes(1);
  });
});
