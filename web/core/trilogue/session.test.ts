import type { Turn } from '@core/service/types';
import { buildTrilogueSnapshot, configurationFromFirstTurn, displayList, storedTurnList } from './session';

const S = 'cross_trilogue_adaptive' as const;

function debate(
  index: number,
  models = ['a', 'b', 'c'],
  params: Turn['strategy_params'] = { action: 'continue' },
): Turn {
  return {
    turn_index: index,
    turn_id: `t${index}`,
    strategy_id: S,
    user_message: index === 0 ? 'The subject' : null,
    strategy_params: params,
    cycles: [
      {
        index: 0,
        steps: models.map((m) => ({
          step_type: 'generate',
          executor: 'llm',
          model_ids: [m],
          prompt_frame_id: null,
          output_payload: { outputs: [{ model_id: m, response_text: m }] },
        })),
      },
    ],
  };
}

function analysis(index: number, id: string, text = 'x'): Turn {
  return {
    turn_index: index,
    strategy_id: S,
    strategy_params: { action: 'generate_synthesis', synthesis_id: id, synthesis_text: text, synthesis_model_id: 'a' },
    cycles: [],
  };
}

describe('turn lists', () => {
  test('an analysis at the index of a debate turn is listed after it', () => {
    const list = displayList([debate(0), debate(2)], [analysis(0, 's0'), analysis(2, 's2')]);
    expect(list.map((t) => `${t.turn_index}${t.strategy_params?.action === 'generate_synthesis' ? 'a' : 't'}`)).toEqual(
      ['0t', '0a', '2t', '2a'],
    );
  });

  test('the stored list keeps each analysis and each debate index at its last occurrence', () => {
    const list = storedTurnList([
      debate(0),
      analysis(0, 's0', 'old'),
      debate(1),
      analysis(0, 's0', 'new'),
      debate(1, ['a', 'b', 'c'], { action: 'continue', debate_mode: 'x' }),
    ]);
    expect(
      list.map((t) => t.strategy_params?.synthesis_text ?? t.strategy_params?.debate_mode ?? t.turn_index),
    ).toEqual([0, 'new', 'x']);
  });
});

describe('configuration', () => {
  test.each([
    ['adaptive needs exactly three models', debate(0, ['a', 'b']), true, null],
    [
      'defaults of a first turn without settings',
      debate(0, ['a', 'b', 'c'], { action: 'initial' }),
      true,
      {
        debateMode: 'balanced',
        divergenceLevel: 0.5,
        maxSummaryTokens: 1500,
        enableSummary: true,
        maxInputTokens: 8000,
      },
    ],
    [
      'the first turn’s debate mode',
      debate(0, ['a', 'b', 'c'], { action: 'initial', debate_mode: 'critical', summary_every_n_turns: 0 }),
      true,
      { debateMode: 'critical', divergenceLevel: 0.75 },
    ],
    [
      'plain: summary every 0 turns reads 2',
      debate(0, ['a', 'b', 'c'], { action: 'initial', summary_every_n_turns: 0, max_input_tokens_per_model: 3000 }),
      false,
      { summaryEveryNTurns: 2, maxInputTokens: 3000 },
    ],
  ])('%s', (_name, first, adaptive, expected) => {
    const config = configurationFromFirstTurn(first, adaptive);
    if (expected === null) expect(config).toBeNull();
    else expect(config).toMatchObject({ selectedModels: ['a', 'b', 'c'], initialPrompt: 'The subject', ...expected });
  });
});

describe('snapshot', () => {
  const base = {
    id: 's',
    configuration: null,
    sessionSynthesisParams: {},
    defaultTitle: 'Adaptive trilogue',
    now: new Date('2026-01-02T03:04:05Z'),
  };

  test('no debate turn: nothing to save', () => {
    expect(
      buildTrilogueSnapshot({ ...base, strategyId: S, turns: [analysis(0, 's0')], previous: undefined }),
    ).toBeNull();
  });

  test('adaptive: the renamed title stays, analyses are also kept as syntheses', () => {
    const previous = { title: 'My own name', createdAt: '2025-01-01T00:00:00.000Z' } as never;
    const snapshot = buildTrilogueSnapshot({
      ...base,
      strategyId: S,
      turns: [debate(0), debate(1), analysis(1, 's1')],
      previous,
    })!;
    expect(snapshot).toMatchObject({
      title: 'My own name',
      createdAt: '2025-01-01T00:00:00.000Z',
      turnCount: 2,
      strategyId: S,
    });
    expect(snapshot.syntheses).toEqual([expect.objectContaining({ synthesis_id: 's1', turn_index: 1, model_id: 'a' })]);
  });

  test('plain: the title is the subject and the service state is kept', () => {
    const snapshot = buildTrilogueSnapshot({
      ...base,
      strategyId: 'cross_trilogue',
      turns: [debate(0)],
      previous: undefined,
      state: { model_ids: ['a', 'b', 'c'] },
    })!;
    expect(snapshot.title).toBe('The subject');
    expect(snapshot.strategy_specific_state).toEqual({ cross_trilogue: { model_ids: ['a', 'b', 'c'] } });
    expect(snapshot.syntheses).toBeUndefined();
  });
});
