// Test helpers: the fake service, storage and settings of a session, and a driver
// that runs one strategy's session through the calls the lifecycle tests make.
import { vi } from 'vitest';
import type { CumulativeMetrics } from '@core/debate/turnMetrics';
import { modelCatalogue } from '@core/models/catalogue';
import type {
  DeleteLastTurnResponse,
  OrchestratorResult,
  RunRequest,
  StrategyId,
  StreamedModelResponse,
  Turn,
} from '@core/service/types';
import type { Activity } from '@core/session/activity';
import { sessionTotals } from '@core/session/metrics';
import type { SaveFailure, SaveStatus } from '@core/session/saving';
import type { SessionSnapshot } from '@core/sessions/types';
import type { TriloguePanelForm } from '@core/trilogue/panel';
import type { SettingsState } from '@state/settings/settingsStore';
import { crossDialogueAdaptive, crossDialoguePlain, type CrossSessionForm } from './crossDialogue';
import { createSession, shownEntries } from './engine';
import { trilogue, trilogueAdaptive } from './trilogue';
import type { SessionDeps } from './types';
import { createUnsavedSessions } from './unsavedSessions';

export interface StrategyCase {
  strategyId: StrategyId;
  family: 'cross' | 'trilogue';
  models: string[];
  /** the strategy gives up on a continue after five minutes */
  timesOut: boolean;
}

export interface Driver {
  state: () => {
    sessionId: string;
    turns: Turn[];
    provisional: Turn | null;
    activity: Activity;
    error: string | null;
    saveStatus: SaveStatus;
    saveFailure: SaveFailure | null;
    form: unknown;
  };
  /** the entries the screen lists */
  shown: () => Turn[];
  totals: () => CumulativeMetrics;
  setForm: (patch: Partial<CrossSessionForm>) => void;
  launch: (form?: TriloguePanelForm) => Promise<void>;
  continueTurn: () => Promise<void>;
  analyse: () => Promise<void>;
  cancelLastTurn: () => Promise<void>;
  save: () => Promise<unknown>;
  load: (id: string | null) => Promise<void>;
  newSession: () => Promise<void>;
  dispose: () => void;
  /** the engine itself, for what one family alone does */
  session: ReturnType<typeof createSession<CrossSessionForm, unknown, unknown>>;
}

const adapters = {
  cross_dialogue_adaptive: crossDialogueAdaptive,
  cross_dialogue: crossDialoguePlain,
  cross_trilogue_adaptive: trilogueAdaptive,
  cross_trilogue: trilogue,
} as const;

export function driverFor(c: StrategyCase, deps: SessionDeps): Driver {
  const adapter = adapters[c.strategyId as keyof typeof adapters];
  // The four adapters share the engine; the calls below need no more than their common part.
  const session = createSession(adapter as typeof crossDialogueAdaptive, deps);
  const state = () => session.store.getState();
  return {
    state,
    shown: () => shownEntries(state(), adapter.shownCap),
    totals: () => sessionTotals(state().turns, state().storedTotals),
    setForm: (patch) => session.setForm(patch),
    launch: (form) => session.launch(form as never),
    continueTurn: session.continueTurn,
    analyse: session.analyse,
    cancelLastTurn: session.cancelLastTurn,
    save: session.save,
    load: session.load,
    newSession: () => session.newSession(),
    dispose: session.dispose,
    session: session as unknown as Driver['session'],
  };
}

export const STRATEGIES: StrategyCase[] = [
  { strategyId: 'cross_dialogue_adaptive', family: 'cross', models: ['gpt-4o', 'claude-opus-4-8'], timesOut: true },
  { strategyId: 'cross_dialogue', family: 'cross', models: ['gpt-4o', 'claude-opus-4-8'], timesOut: false },
  {
    strategyId: 'cross_trilogue_adaptive',
    family: 'trilogue',
    models: ['gpt-4o', 'gpt-4o-mini', 'mistral-large-latest'],
    timesOut: false,
  },
  {
    strategyId: 'cross_trilogue',
    family: 'trilogue',
    models: ['gpt-4o', 'gpt-4o-mini', 'mistral-large-latest'],
    timesOut: false,
  },
];

export const flush = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

export const SECRET = 'sk-never-logged';
export const SUBJECT = 'Should towns ban cars?';

interface Pending {
  request: RunRequest;
  answer: (model: string, text?: string) => void;
  complete: (turn: Turn | null) => void;
  result: (result: OrchestratorResult | null) => void;
  fail: (text: string) => void;
}

const quota = () => Object.assign(new Error('The quota has been exceeded.'), { name: 'QuotaExceededError' });

export function debateTurn(c: StrategyCase, index: number): Turn {
  return {
    turn_index: index,
    turn_id: `${c.strategyId}-${index}`,
    strategy_id: c.strategyId,
    user_message: index === 0 ? SUBJECT : null,
    strategy_params: {
      action: index === 0 ? 'initial' : 'continue',
      selected_models: c.models,
      debate_mode: 'balanced',
    },
    cycles: [
      {
        index: 0,
        steps: c.models.map((model) => ({
          step_type: 'generate',
          executor: 'llm',
          model_ids: [model],
          prompt_frame_id: null,
          output_payload: {
            outputs: [
              { model_id: model, response_text: `${model} ${index}`, tokens_in: 10, tokens_out: 5, cost_eur: 0.01 },
            ],
          },
        })),
      },
    ],
  };
}

export function analysisTurn(c: StrategyCase, index: number): Turn {
  return {
    turn_index: index,
    turn_id: `analysis-${index}`,
    strategy_id: c.strategyId,
    user_message: null,
    strategy_params: {
      action: 'generate_synthesis',
      synthesis_model_id: c.models[0],
      synthesis_text: 'An analysis',
      synthesis_id: `s-${index}`,
      synthesis_tokens_in: 100,
      synthesis_tokens_out: 50,
      synthesis_cost_eur: 0.05,
    },
    cycles: [],
  };
}

export function storedSession(c: StrategyCase, id: string, turns: Turn[], title = `Stored ${id}`): SessionSnapshot {
  return {
    id,
    title,
    createdAt: '2026-01-01T00:00:00.000Z',
    updatedAt: '2026-01-01T00:00:00.000Z',
    strategyId: c.strategyId,
    tokens_total: 0,
    tokens_in: 0,
    tokens_out: 0,
    cost_total: 0,
    latency_total: 0,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    turnCount: turns.filter((t) => t.strategy_params?.action !== 'generate_synthesis').length,
    turns,
    config: { selectedModels: c.models, initialPrompt: SUBJECT },
  };
}

/** The form a trilogue's configuration panel launches with. */
export function trilogueLaunchForm(models: string[]): TriloguePanelForm {
  return {
    selectedModels: models,
    subject: SUBJECT,
    maxInputTokens: 3000,
    maxOutputTokens: 1000,
    enableSummary: false,
    summaryModelId: null,
    maxSummaryTokens: 1500,
    debateMode: 'balanced',
    adaptiveTemperature: true,
    generationParams: {},
  };
}

/** The fake service, storage and settings of one test. */
export function harness(c: StrategyCase) {
  const streams: Pending[] = [];
  const restores: { turns: Turn[]; body: string }[] = [];
  const stored = new Map<string, SessionSnapshot>();
  const saves: SessionSnapshot[] = [];
  const confirms: string[] = [];
  const running: boolean[] = [];
  const slowLoads = new Map<string, Promise<void>>();
  let deleteReply: () => Promise<DeleteLastTurnResponse> = async () => ({ deleted_turn_index: 0 });
  let answer: () => Promise<boolean> = async () => true;
  let storageFull = false;
  const serviceHolds = new Map<string, number>();

  const deps: SessionDeps = {
    runStream: vi.fn(async (request, onAnswer, onComplete, onError) => {
      streams.push({
        request,
        answer: (model, text = `${model} streamed`) =>
          onAnswer({ model_id: model, response_text: text, cost_eur: 0 } as StreamedModelResponse),
        complete: (turn) => onComplete(turn ? ({ turn } as OrchestratorResult) : null),
        result: onComplete,
        fail: onError,
      });
    }),
    restoreSession: vi.fn(async (id: string, _strategy: string, turns: Turn[], state?: unknown) => {
      restores.push({ turns, body: JSON.stringify({ id, turns, state }) });
      if (turns.length > 0) serviceHolds.set(id, turns.length);
      const held = serviceHolds.get(id);
      const shown = stored.get(id)?.turns ?? [];
      return {
        restored: turns.length > 0,
        has_strategy_specific_state: held !== undefined,
        turn_count:
          held === undefined ? 0 : shown.filter((t) => t.strategy_params?.action !== 'generate_synthesis').length,
        next_turn_index: held === undefined ? 0 : Math.max(-1, ...shown.map((t) => t.turn_index ?? 0)) + 1,
      };
    }),
    deleteLastTurn: vi.fn(() => deleteReply()),
    collectKeys: vi.fn(async () => ({
      apiKeys: { openai: SECRET, anthropic: SECRET, mistral: SECRET },
      missingLabels: [],
    })),
    saveSession: vi.fn(async (snapshot: SessionSnapshot) => {
      if (storageFull) throw quota();
      stored.set(snapshot.id, snapshot);
      saves.push(snapshot);
    }),
    getSession: vi.fn((id: string) => {
      const full = stored.get(id);
      return full ? { ...full, turns: [] } : undefined;
    }),
    findSnapshot: vi.fn(async (id: string) => {
      await slowLoads.get(id);
      return stored.get(id) ?? null;
    }),
    mirrorSnapshot: vi.fn(async () => ({})),
    afterPaint: async () => undefined,
    cacheTurns: vi.fn(),
    settings: () =>
      ({
        models: modelCatalogue.map((m) => ({ ...m, enabled: true })),
        selectedOrchestrationModels: [...c.models, 'claude-opus-4-8'].slice(0, 3),
        defaultSummaryModelId: null,
        defaultSynthesisModelId: c.models[0],
        defaultSynthesisModeId: 'meta',
        synthesisGenerationParams: {},
        useWebSearchForSession: false,
        setInterventionInputOpen: () => undefined,
      }) as unknown as SettingsState,
    translate: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    locale: () => 'en-US',
    newSessionId: (() => {
      let n = 0;
      return () => `new-${++n}`;
    })(),
    confirm: ({ message }) => {
      confirms.push(message);
      return answer();
    },
    setRunning: (on) => running.push(on),
    cancelOpening: vi.fn(),
    serviceSessions: new Set(),
    unsaved: createUnsavedSessions(),
  };

  const driver: Driver = driverFor(c, deps);
  const panelForm = trilogueLaunchForm(c.models);

  const h = {
    c,
    deps,
    driver,
    streams,
    restores,
    stored,
    saves,
    confirms,
    running,
    serviceHolds,
    setDeleteReply: (reply: () => Promise<DeleteLastTurnResponse>) => (deleteReply = reply),
    setAnswer: (next: () => Promise<boolean>) => (answer = next),
    setStorageFull: (full: boolean) => (storageFull = full),
    slowLoad: (id: string) => {
      let release!: () => void;
      slowLoads.set(id, new Promise<void>((r) => (release = r)));
      return () => release();
    },
    turn: (index: number) => debateTurn(c, index),
    analysis: (index: number) => analysisTurn(c, index),
    lastStream: () => streams[streams.length - 1],
    /** Starts the first turn the way the strategy's screen does. */
    launch: () => {
      if (c.family === 'cross') {
        driver.setForm({ subject: SUBJECT, selectedModels: c.models });
        return driver.launch();
      }
      return driver.launch(panelForm);
    },
    /** A launched session with its first turn. */
    launched: async () => {
      const launching = h.launch();
      await flush();
      h.lastStream().complete(debateTurn(c, 0));
      await launching;
      await flush();
    },
    /** A stored session opened from the history (the service holds it). */
    opened: async (id: string, turns: Turn[], title?: string) => {
      stored.set(id, storedSession(c, id, turns, title));
      serviceHolds.set(id, turns.length);
      await driver.load(id);
      await flush();
      driver.setForm({ analysisModelId: c.models[0] });
    },
    /** Continues and completes the turn with the given index. */
    continued: async (index: number) => {
      const continuing = driver.continueTurn();
      await flush();
      h.lastStream().complete(debateTurn(c, index));
      await continuing;
      await flush();
    },
  };
  return h;
}

export type Harness = ReturnType<typeof harness>;
