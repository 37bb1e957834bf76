import type { ModelOutput, Turn, TurnStep } from '@core/service/types';
import {
  collectTurnResponses,
  contextSummaryInfo,
  cutSystemPrompt,
  debateModeLabel,
  scoringOnlyInfo,
  targetModel,
  turnModeBadge,
  turnNumber,
} from './turnCard';

function step(outputs: unknown, extra: Partial<TurnStep['output_payload']> = {}): TurnStep {
  return {
    step_type: 'generate',
    executor: 'llm',
    model_ids: [],
    prompt_frame_id: null,
    output_payload: { outputs: outputs as ModelOutput[], ...extra },
  };
}

function turnOf(
  steps: TurnStep[],
  params: Turn['strategy_params'] = { action: 'continue' },
  strategyId = 'cross_dialogue',
): Turn {
  return { turn_index: 2, strategy_id: strategyId, strategy_params: params, cycles: [{ index: 0, steps }] };
}

const config = { selectedModels: ['A', 'B'], systemPrompts: { A: 'be brief' } };
const t = (key: string) => `<${key}>`;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
// The card logs on the next frame; let those writes land on the mock.
afterEach(async () => {
  await new Promise((r) => setTimeout(r, 30));
  vi.restoreAllMocks();
});

describe('collectTurnResponses', () => {
  it.each([
    [{ output_limit_reached: true }, true],
    [{ output_limit_reached: 'true' }, undefined],
    [{ output_limit_reached: true, error: 'boom' }, undefined],
    [{}, undefined],
  ])('an answer stopped at the output-token limit is marked cut (%o)', (extra, cut) => {
    const turn = turnOf([step([{ model_id: 'A', response_text: 'Début', ...extra }])]);
    expect(collectTurnResponses(turn, config)[0].cut).toBe(cut);
  });

  it('orders by the selected models; unknown models last in found order', () => {
    const turn = turnOf([
      step([
        { model_id: 'X', response_text: 'x' },
        { model_id: 'B', response_text: 'b' },
        { model_id: 'A', response_text: 'a' },
        { model_id: 'Y', response_text: 'y' },
      ]),
    ]);
    expect(collectTurnResponses(turn, config).map((r) => r.modelId)).toEqual(['A', 'B', 'X', 'Y']);
  });

  it('a provisional turn shows A first and B streaming', () => {
    const turn = turnOf([
      step([{ model_id: 'B', response_text: '', streaming: true }]),
      step([{ model_id: 'A', response_text: 'done' }]),
    ]);
    const [a, b] = collectTurnResponses(turn, config);
    expect(a).toMatchObject({ modelId: 'A', responseText: 'done', streaming: false, systemPrompt: 'be brief' });
    expect(b).toMatchObject({ modelId: 'B', streaming: true });
  });

  it.each<[string, ModelOutput[], string, boolean]>([
    [
      'streaming then final: final wins',
      [
        { model_id: 'A', response_text: 'partial', streaming: true },
        { model_id: 'A', response_text: 'final' },
      ],
      'final',
      false,
    ],
    [
      'final then streaming: final stays',
      [
        { model_id: 'A', response_text: 'final' },
        { model_id: 'A', response_text: 'later', streaming: true },
      ],
      'final',
      false,
    ],
    [
      'empty then error: error replaces',
      [
        { model_id: 'A', response_text: '' },
        { model_id: 'A', error: 'boom' },
      ],
      '',
      true,
    ],
    [
      'final then error: final stays',
      [
        { model_id: 'A', response_text: 'ok' },
        { model_id: 'A', error: 'boom' },
      ],
      'ok',
      false,
    ],
    ['error output shows an empty answer', [{ model_id: 'A', response_text: 'ignored', error: 'boom' }], '', true],
    ['older text field', [{ model_id: 'A', text: 'legacy' }], 'legacy', false],
  ])('%s', (_label, outputs, text, hasError) => {
    const [a] = collectTurnResponses(turnOf([step(outputs)]), config);
    expect(a).toMatchObject({ modelId: 'A', responseText: text, hasError });
  });

  it('pads a missing selected model with an empty failed box, but not on an analysis', () => {
    const turn = turnOf([step([{ model_id: 'A', response_text: 'a', tokens_in: 1000, tokens_out: 500, cost_eur: 0 }])]);
    const responses = collectTurnResponses(turn, config);
    expect(responses.map((r) => [r.modelId, r.hasError])).toEqual([
      ['A', false],
      ['B', true],
    ]);
    expect(responses[0]).toMatchObject({ tokensIn: 1000, tokensOut: 500, costEur: 0 });
    const analysis = turnOf([step([{ model_id: 'A', response_text: 'a' }])], { action: 'generate_synthesis' });
    expect(collectTurnResponses(analysis, config).map((r) => r.modelId)).toEqual(['A']);
  });

  it('skips malformed steps and outputs', () => {
    const noPayload: TurnStep = { step_type: 'generate', executor: 'llm', model_ids: [], prompt_frame_id: null };
    const turn = turnOf([
      noPayload,
      step({ model_id: 'A', response_text: 'single' }),
      step([{ response_text: 'no id' }, null]),
    ]);
    expect(collectTurnResponses(turn, { selectedModels: [] })).toEqual([]);
  });
});

describe('summary and metrics-only passes', () => {
  it('reads the summary model, text and figures; later steps override', () => {
    const turn = turnOf([
      step([], {
        metrics: {
          context_summary_performed: true,
          context_summary_model: 'm1',
          context_summary: '  ',
          context_summary_tokens_in: 1,
        },
      }),
      step([], {
        metrics: {
          context_summary_performed: true,
          context_summary_tokens_in: 100,
          context_summary_tokens_out: 50,
          context_summary_cost: 0.01,
        },
        strategy_specific_state: { cross_dialogue: { global_summary: ' the gist ' } },
      }),
      step([], {
        metrics: {
          scoring_only_performed: true,
          scoring_only_model: 'r',
          scoring_only_tokens_in: 3,
          scoring_only_tokens_out: 4,
        },
      }),
    ]);
    expect(contextSummaryInfo(turn)).toEqual({
      performed: true,
      model: undefined,
      summaryText: 'the gist',
      tokensIn: 100,
      tokensOut: 50,
      cost: 0.01,
    });
    expect(scoringOnlyInfo(turn)).toEqual({ performed: true, model: 'r', tokensIn: 3, tokensOut: 4 });
    expect(contextSummaryInfo(turnOf([step([])])).performed).toBe(false);
  });
});

describe('badges, numbers, targets, prompts', () => {
  it.each<[string, Turn, boolean, string | undefined]>([
    ['initial turn: none', turnOf([], { debate_mode: 'critical' }, 'cross_dialogue_adaptive'), true, undefined],
    [
      'plain turn: tone balanced',
      turnOf([]),
      false,
      '<strategies:crossDialogue.turnCard.tone> : <strategies:crossDialogue.turnCard.modeLabels.balanced>',
    ],
    [
      'adaptive with mode',
      turnOf([], { debate_mode: 'Critical' }, 'cross_dialogue_adaptive'),
      false,
      '<strategies:crossDialogue.turnCard.mode> : <strategies:crossDialogue.turnCard.modeLabels.critical>',
    ],
    [
      'adaptive with unknown mode',
      turnOf([], { debateMode: 'wild' }, 'cross_dialogue_adaptive'),
      false,
      '<strategies:crossDialogue.turnCard.mode> : wild',
    ],
    [
      'adaptive mode from metadata',
      turnOf(
        [step([], { metadata: { debate_mode: 'convergent' } })],
        { action: 'continue' },
        'cross_dialogue_adaptive',
      ),
      false,
      '<strategies:crossDialogue.turnCard.mode> : <strategies:crossDialogue.turnCard.modeLabels.convergent>',
    ],
    ['adaptive without mode: none', turnOf([], { action: 'continue' }, 'cross_dialogue_adaptive'), false, undefined],
    [
      'adaptive focus',
      turnOf([], { intervention_focus_only: true, strategy_id: 'cross_dialogue_adaptive' }, 'x'),
      false,
      '<strategies:crossDialogue.turnCard.mode> : <strategies:crossDialogueAdaptive.view.messages.focusToggleLabel>',
    ],
    [
      'plain focus',
      turnOf([], { intervention_focus_only: true }),
      false,
      '<strategies:crossDialogue.turnCard.mode> : <strategies:crossDialogue.view.messages.focusToggleLabel>',
    ],
  ])('%s', (_label, turn, initial, badge) => {
    expect(turnModeBadge(turn, initial, t)).toBe(badge);
  });

  it('labels a missing mode as balanced', () => {
    expect(debateModeLabel(undefined, t)).toBe('<strategies:crossDialogue.turnCard.modeLabels.balanced>');
  });

  it.each<[Partial<Turn>, boolean, number | undefined, number | undefined]>([
    [{ turn_index: 0 }, true, 5, 0],
    [{ turn_index: 4 }, false, 3, 3],
    [{ turn_index: 4 }, false, undefined, 4],
    [{}, false, undefined, 1],
  ])('number of %j (initial %s, display %s) is %s', (turn, initial, display, expected) => {
    expect(turnNumber({ cycles: [], ...turn }, initial, display)).toBe(expected);
  });

  it('targets the next model cyclically', () => {
    expect(targetModel('A', ['A', 'B'])).toBe('B');
    expect(targetModel('B', ['A', 'B'])).toBe('A');
    expect(targetModel('C', ['A', 'B', 'C'])).toBe('A');
    expect(targetModel('Z', ['A', 'B'])).toBeUndefined();
  });

  it('cuts a system prompt after 60 characters', () => {
    const sixty = 'x'.repeat(60);
    expect(cutSystemPrompt(sixty)).toBe(sixty);
    expect(cutSystemPrompt(`${sixty}y`)).toBe(`${sixty}...`);
  });
});
