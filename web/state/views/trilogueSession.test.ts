import type { OrchestratorResult, RunRequest, StreamedModelResponse, Turn } from '@core/service/types';
import type { SessionSnapshot } from '@core/sessions/types';
import { useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import type { SettingsState } from '@state/settings/settingsStore';
import { createTrilogueSession, type TrilogueDeps, type TrilogueVariant } from './trilogueSession';

const MODELS = ['m-a', 'm-b', 'llama3:8b'];

interface Pending {
  request: RunRequest;
  answer: (r: StreamedModelResponse) => void;
  complete: (result: OrchestratorResult | null) => void;
  fail: (text: string) => void;
}

function debateTurn(strategyId: string, index: number, models = MODELS, extra: Partial<Turn> = {}): Turn {
  return {
    turn_index: index,
    turn_id: `${strategyId}-${index}`,
    strategy_id: strategyId,
    user_message: index === 0 ? 'Subject' : null,
    strategy_params: { action: index === 0 ? 'initial' : 'continue', debate_mode: 'balanced' },
    cycles: [
      {
        index: 0,
        steps: models.map((model) => ({
          step_type: 'generate',
          executor: 'llm',
          model_ids: [model],
          prompt_frame_id: null,
          output_payload: { outputs: [{ model_id: model, response_text: `${model} ${index}`, error: null }] },
        })),
      },
    ],
    ...extra,
  };
}

function analysisTurn(strategyId: string, index: number): Turn {
  return {
    turn_index: index,
    turn_id: `analysis-${index}`,
    strategy_id: strategyId,
    strategy_params: {
      action: 'generate_synthesis',
      synthesis_model_id: 'm-a',
      synthesis_text: 'An analysis',
      synthesis_id: `s-${index}`,
    },
    cycles: [],
  };
}

function setup(variant: TrilogueVariant, loaded: string | null = null) {
  const streams: Pending[] = [];
  const saved: SessionSnapshot[] = [];
  const restores: unknown[][] = [];
  const stored = new Map<string, string>();
  const deps: TrilogueDeps = {
    runStream: vi.fn(async (request, onAnswer, onComplete, onError) => {
      streams.push({ request, answer: onAnswer, complete: onComplete, fail: onError });
    }),
    restoreSession: vi.fn(async (...args: unknown[]) => {
      restores.push(args);
      return {};
    }),
    deleteLastTurn: vi.fn(async () => ({ deleted_turn_index: 1 })),
    collectKeys: vi.fn(async () => ({ apiKeys: { openai: 'k' }, missingLabels: [] })),
    saveSession: vi.fn(async (snapshot: SessionSnapshot) => {
      saved.push(snapshot);
    }),
    getSession: vi.fn(() => undefined),
    loadSessionUnifiedAsync: vi.fn(async (id: string) => ({ success: false, turns: [], sessionId: id })),
    saveSessionAndVerify: vi.fn(async () => {}),
    settings: () =>
      ({
        models: MODELS.map((id) => ({ id, provider: 'openai', enabled: true })),
        useWebSearchForSession: false,
        synthesisGenerationParams: {},
        defaultSynthesisModeId: 'meta',
      }) as unknown as SettingsState,
    translate: (key) => key,
    locale: () => 'en-US',
    newSessionId: (() => {
      let n = 0;
      return () => `new-${++n}`;
    })(),
    confirm: () => true,
    sessionStorage: () =>
      ({
        getItem: (k: string) => stored.get(k) ?? null,
        setItem: (k: string, v: string) => stored.set(k, v),
        removeItem: (k: string) => stored.delete(k),
      }) as unknown as Storage,
  };
  const session = createTrilogueSession(variant, loaded, deps);
  return { session, deps, streams, saved, restores, stored };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  useOrchestrationStore.setState({ turns: [] });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('continue', () => {
  test('a continued turn is stored with its intervention sent, then saved at once', async () => {
    const { session, streams, saved } = setup('plain');
    useOrchestrationStore.setState({ turns: [debateTurn('cross_trilogue', 0)] });
    session.set({ intervention: '  Look again  ' });
    const running = session.continueTurn();
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    expect(streams[0].request.strategy_params).toEqual({ action: 'continue', user_intervention: 'Look again' });
    streams[0].answer({ model_id: 'm-a', response_text: 'A1', cost_eur: 0 });
    expect(session.local.getState().provisional?.turn_index).toBe(1);
    streams[0].complete({ turn: debateTurn('cross_trilogue', 1) });
    await running;
    expect(session.trilogueTurns().map((t) => t.turn_index)).toEqual([0, 1]);
    expect(session.local.getState()).toMatchObject({ provisional: null, intervention: '', continuing: false });
    expect(saved.at(-1)?.turnCount).toBe(2);
  });

  test('a stored state naming two models stops the continue before anything is sent', async () => {
    const { session, streams, stored } = setup('plain');
    useOrchestrationStore.setState({ turns: [debateTurn('cross_trilogue', 0)] });
    stored.set(
      `cross_trilogue_state_${session.local.getState().sessionId}`,
      JSON.stringify({ cross_trilogue: { model_ids: ['a', 'b'] } }),
    );
    await session.continueTurn();
    expect(streams).toHaveLength(0);
    expect(session.local.getState().error).toBe('errors:invalidSessionState');
  });

  test.each([
    ['focus with text', 'Why?', true, { user_intervention: 'Why?', intervention_focus_only: true }],
    ['focus with a blank text', '  ', true, {}],
  ])('adaptive, %s', async (_name, text, focus, expected) => {
    const { session, streams } = setup('adaptive');
    useOrchestrationStore.setState({ turns: [debateTurn('cross_trilogue_adaptive', 0)] });
    session.set({ intervention: text, focusOnly: focus, debateMode: 'critical' });
    void session.continueTurn();
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    const params = streams[0].request.strategy_params;
    expect(params).toMatchObject({
      action: 'continue',
      max_input_tokens_per_model: 8000,
      max_output_tokens_per_model: 1000,
      debate_mode: 'critical',
      ...expected,
    });
    if (!('intervention_focus_only' in expected)) expect(params).not.toHaveProperty('intervention_focus_only');
  });
});

describe('analysis', () => {
  test('cannot be sent twice, and stays running until the call has ended', async () => {
    const { session, streams } = setup('plain');
    useOrchestrationStore.setState({ turns: [debateTurn('cross_trilogue', 0)] });
    session.set({ analysisModelId: 'm-a' });
    const first = session.analyse();
    void session.analyse();
    await vi.waitFor(() => expect(streams).toHaveLength(1));
    await flush();
    expect(streams).toHaveLength(1);
    // The analysis turn is in the store before the call ends: still running.
    useOrchestrationStore.setState({
      turns: [...useOrchestrationStore.getState().turns, analysisTurn('cross_trilogue', 1)],
    });
    expect(session.local.getState().analysing).toBe(true);
    streams[0].complete({ turn: analysisTurn('cross_trilogue', 1) });
    await first;
    expect(session.local.getState().analysing).toBe(false);
    expect(streams[0].request.strategy_params).toMatchObject({
      action: 'generate_synthesis',
      synthesis_model_id: 'm-a',
      max_synthesis_tokens: 4000,
    });
  });
});

describe('save', () => {
  test('writes only this view’s turns, never another view’s left in the shared store', async () => {
    const { session, saved } = setup('plain');
    useOrchestrationStore.setState({
      turns: [
        debateTurn('cross_dialogue', 0, ['x', 'y']),
        debateTurn('cross_trilogue', 0),
        analysisTurn('cross_trilogue', 0),
      ],
    });
    await session.save();
    expect(saved).toHaveLength(1);
    expect(saved[0].turns.map((t) => t.strategy_id)).toEqual(['cross_trilogue', 'cross_trilogue']);
    expect(saved[0]).toMatchObject({ strategyId: 'cross_trilogue', turnCount: 1, title: 'Subject' });
    expect(saved[0].config.selectedModels).toEqual(MODELS);
  });
});

describe('cancel last turn', () => {
  test('removes only the last record with the deleted index, never two sharing it', async () => {
    const { session, deps } = setup('adaptive');
    const id = 'cross_trilogue_adaptive';
    useOrchestrationStore.setState({ turns: [debateTurn(id, 0), debateTurn(id, 1), analysisTurn(id, 1)] });
    await session.cancelLastTurn();
    expect(deps.deleteLastTurn).toHaveBeenCalled();
    expect(session.ownTurns().map((t) => [t.turn_index, t.strategy_params?.action])).toEqual([
      [0, 'initial'],
      [1, 'continue'],
    ]);
  });
});

describe('load', () => {
  test('a session where a fallback brought in a fourth model id is still opened', async () => {
    const { session, deps } = setup('adaptive', 'stored-1');
    const id = 'cross_trilogue_adaptive';
    const snapshot = {
      id: 'stored-1',
      strategyId: id,
      turns: [debateTurn(id, 0), debateTurn(id, 1, ['m-a', 'm-b', 'fallback-model'])],
      config: {},
      turnCount: 2,
    } as unknown as SessionSnapshot;
    vi.mocked(deps.getSession).mockReturnValue(snapshot);
    await session.load('stored-1');
    expect(session.local.getState().sessionId).toBe('stored-1');
    expect(session.trilogueTurns()).toHaveLength(2);
    expect(deps.restoreSession).toHaveBeenCalledTimes(1);
    // The same id again: nothing more happens, the restore is not repeated.
    await session.load('stored-1');
    expect(deps.restoreSession).toHaveBeenCalledTimes(1);
  });

  test('a session of another strategy is skipped for a new session', async () => {
    const { session, deps } = setup('plain', 'other');
    vi.mocked(deps.getSession).mockReturnValue({
      id: 'other',
      strategyId: 'cross_dialogue',
      turns: [debateTurn('cross_dialogue', 0)],
      config: {},
    } as unknown as SessionSnapshot);
    await session.load('other');
    expect(session.local.getState().sessionId).toMatch(/^new-/);
    expect(session.ownTurns()).toHaveLength(0);
  });
});
