// A small stored session with the shapes the exports meet: several models, an
// intervention in focus mode, an analysis kept both as a pseudo-turn and as a
// record, and a record of its own.
import type { Turn, TurnStep } from '@core/service/types';
import type { SessionSnapshot, SynthesisRecord } from '@core/sessions/types';
import type { SessionExportInput } from './markdown';

export const FIXTURE_NOW = new Date('2025-03-07T09:05:30.123Z');

export function answerStep(
  model: string,
  text: string,
  figures: Record<string, number> = {},
  metrics: Record<string, unknown> = {},
): TurnStep {
  return {
    step_type: 'generate',
    executor: 'llm',
    model_ids: [model],
    prompt_frame_id: null,
    output_payload: { outputs: [{ model_id: model, response_text: text, ...figures }], metrics },
  };
}

export const fixtureTurns: Turn[] = [
  {
    turn_index: 0,
    created_at: '2025-03-07T08:00:00.000Z',
    user_message: 'What is time?',
    strategy_id: 'cross_dialogue_adaptive',
    strategy_params: { action: 'initial', debate_mode: 'critical' },
    cycles: [
      {
        index: 0,
        steps: [
          answerStep('model-a', '**Time** is ***change***.\n\n- one\n- two\n1. First', {
            tokens_in: 300,
            tokens_out: 500,
            cost_eur: 0.0043,
            latency_ms: 2000,
          }),
          answerStep(
            'model-b',
            'See `code` and ~~old~~ [the link](http://example.com).\n\n```js\nlet x = 1;\n```\n> quoted',
            {
              tokens_in: 150,
              tokens_out: 250,
              cost_eur: 0.008,
              latency_ms: 2200,
            },
          ),
        ],
      },
    ],
  },
  {
    turn_index: 1,
    created_at: '2025-03-07T08:10:00.000Z',
    user_message: 'Go deeper',
    strategy_id: 'cross_dialogue_adaptive',
    strategy_params: { action: 'continue', intervention_focus_only: true },
    cycles: [
      {
        index: 0,
        steps: [
          answerStep('model-a', 'Deeper answer.', { tokens_in: 10, tokens_out: 20 }, { divergence_level: 0.875 }),
        ],
      },
    ],
  },
  {
    turn_index: 2,
    created_at: '2025-03-07T08:31:00.000Z',
    strategy_params: {
      action: 'generate_synthesis',
      synthesis_id: 'syn-1',
      synthesis_turn_index: 1,
      synthesis_timestamp: '2025-03-07T08:30:00.000Z',
      synthesis_text: 'Pseudo-turn text',
      synthesis_model_id: 'model-c',
      synthesis_mode: 'meta',
      synthesis_number: 2,
    },
    cycles: [],
  },
  {
    turn_index: 3,
    created_at: '2025-03-07T08:40:00.000Z',
    user_message: '',
    strategy_id: 'cross_dialogue_adaptive',
    strategy_params: { action: 'continue', debate_mode: 'convergent' },
    cycles: [{ index: 0, steps: [answerStep('model-b', 'Closing words.')] }],
  },
];

export const fixtureRecords: SynthesisRecord[] = [
  {
    synthesis_id: 'syn-1',
    model_id: 'model-c',
    synthesis_text: 'Stored meta-analysis.',
    timestamp: '2025-03-07T08:30:00.000Z',
    turn_index: 1,
    synthesis_mode: 'meta',
    synthesis_number: 2,
    tokens_in: 100,
    tokens_out: 50,
    cost_eur: 0.002,
    used_summary: true,
  },
  {
    model_id: 'model-d',
    synthesis_text: 'A record without mode.',
    timestamp: '2025-03-07T09:00:00.000Z',
    turn_index: 3,
    synthesis_number: 2,
  },
];

export function fixtureSession(overrides: Partial<SessionSnapshot> = {}): SessionSnapshot {
  return {
    id: 'abcdefgh-1234',
    title: 'What is time?',
    createdAt: '2025-03-07T08:00:00.000Z',
    updatedAt: '2025-03-07T08:40:00.000Z',
    strategyId: 'cross_dialogue_adaptive',
    turnCount: 3,
    tokens_total: 1230,
    tokens_in: 460,
    tokens_out: 770,
    cost_total: 0.0143,
    latency_total: 4200,
    tokens_per_model: { 'model-a': 830, 'model-b': 400, 'model-e': 34 },
    cost_per_model: { 'model-a': 0.0043, 'model-b': 0.008, 'model-c': 0.002 },
    latency_per_model: { 'model-a': 2000, 'model-b': 2200 },
    config: { initialPrompt: 'What is time?', selectedModels: ['model-a', 'model-b'], debateMode: 'critical' },
    turns: [],
    ...overrides,
  };
}

type FixedTranslate = (key: string, options?: Record<string, unknown>) => unknown;

/** The export input of the fixture session, with the texts of the given translation. */
export function fixtureInput(t: FixedTranslate, overrides: Partial<SessionExportInput> = {}): SessionExportInput {
  return {
    sessionId: 'abcdefgh-1234',
    turns: fixtureTurns,
    syntheses: fixtureRecords,
    session: fixtureSession(),
    language: 'en-US',
    t: (key, options) => t(key, options ?? {}) as string,
    strategyLabel: (id) => t(`strategies:names.${id}`, { defaultValue: id }) as string,
    now: FIXTURE_NOW,
    ...overrides,
  };
}
