import type { StepMetrics, Turn, TurnStep } from '@core/service/types';
import {
  analyzeTurnIndexes,
  computeCumulativeMetricsFromTurns,
  extractAdaptiveMetrics,
  extractConfigFromTurn,
  extractCumulativeMetrics,
  extractTurnMetrics,
  formatTurnIndexAnalysis,
} from './turnMetrics';

function step(outputs: unknown, metrics?: StepMetrics): TurnStep {
  return {
    step_type: 'generate',
    executor: 'llm',
    model_ids: [],
    prompt_frame_id: null,
    output_payload: { outputs: outputs as never, metrics },
  };
}

function turn(steps: TurnStep[], params: Turn['strategy_params'] = { action: 'continue' }, index?: number): Turn {
  return { turn_index: index, strategy_params: params, cycles: [{ index: 0, steps }] };
}

const out = (tokens_in: number, tokens_out: number, cost_eur: number, model_id?: string) => ({
  tokens_in,
  tokens_out,
  cost_eur,
  model_id,
});

beforeEach(() => {
  vi.restoreAllMocks();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('extractTurnMetrics', () => {
  test('the first metrics-bearing step wins over outputs summed before it', () => {
    const t = turn([
      step([out(10, 20, 1)]),
      step([], { tokens_in_total_turn: 1000, tokens_out_total_turn: 500, tokens_total_turn: 1500, cost_eur_turn: 0.1 }),
    ]);
    expect(extractTurnMetrics(t)).toEqual({
      tokens_in_total_turn: 1000,
      tokens_out_total_turn: 500,
      tokens_total_turn: 1500,
      cost_eur_turn: 0.1,
    });
  });

  test.each([
    [
      'summed outputs, a single output object counted',
      turn([step([out(1, 2, 0.5)]), step(out(3, 4, 0.25))]),
      { tokens_in_total_turn: 4, tokens_out_total_turn: 6, tokens_total_turn: 10, cost_eur_turn: 0.75 },
    ],
    ['outputs whose tokens are all 0', turn([step([out(0, 0, 0.3)])]), undefined],
    ['a turn without cycles', { cycles: undefined } as unknown as Turn, undefined],
  ])('%s', (_name, t, expected) => {
    expect(extractTurnMetrics(t)).toEqual(expected);
  });
});

describe('extractCumulativeMetrics', () => {
  test('the last step with session totals wins; older payloads are warned about', () => {
    const t = turn(
      [step([], { tokens_in_cumulative: 1, tokens_total_cumulative_models: 5 }), step([], { tokens_in_cumulative: 9 })],
      undefined,
      4,
    );
    expect(extractCumulativeMetrics(t)).toMatchObject({
      tokens_in_cumulative: 9,
      tokens_total_cumulative_models: 0,
      cost_eur_cumulative: 0,
    });
    expect(console.warn).toHaveBeenCalledTimes(1);
    expect(extractCumulativeMetrics(turn([step([])]))).toBeUndefined();
  });
});

describe('extractAdaptiveMetrics', () => {
  const rec = { turn_index: 1, recommended_level: 0.75, reasoning: 'r', previous_level: 0.5, timestamp: 1 };
  test.each([
    [
      'the debate mode gives the divergence',
      turn([step([], { adaptive_metrics: { interaction_depths: [1, 2], divergence_adjusted: 0.9 } })], {
        action: 'continue',
        debate_mode: 'critical',
      }),
      { interaction_depths: [1, 2], divergence_adjusted: 0.75 },
    ],
    [
      'no mode: the step divergence',
      turn([step([], { adaptive_metrics: { divergence_adjusted: 0.9 } })]),
      { interaction_depths: [], divergence_adjusted: 0.9 },
    ],
    [
      'recommendations from the parameters',
      turn([step([])], { action: 'continue', debate_mode: 'convergent', router_recommendations: [rec as never] }),
      { interaction_depths: [], divergence_adjusted: 0, router_recommendations: [rec] },
    ],
    [
      'only a mode',
      turn([step([])], { action: 'continue', debate_mode: 'balanced' }),
      { interaction_depths: [], divergence_adjusted: 0.5 },
    ],
    [
      'step recommendations, divergence filled from the mode',
      turn([step([], { adaptive_metrics: {}, router_recommendations: [rec as never] })], {
        action: 'continue',
        debate_mode: 'refutative',
      }),
      { interaction_depths: [], divergence_adjusted: 1, router_recommendations: [rec] },
    ],
    [
      "an older turn's camelCase mode gives the divergence",
      turn([step([], { adaptive_metrics: { interaction_depths: [3], divergence_adjusted: 0.5 } })], {
        action: 'continue',
        debateMode: 'critical',
      }),
      { interaction_depths: [3], divergence_adjusted: 0.75 },
    ],
    ['nothing', turn([step([])]), undefined],
  ])('%s', (_name, t, expected) => {
    expect(extractAdaptiveMetrics(t)).toEqual(expected);
  });
});

describe('computeCumulativeMetricsFromTurns', () => {
  test('a context summary moves tokens, not cost, out of the model part', () => {
    const t = turn([
      step([], {
        tokens_in_total_turn: 1000,
        tokens_out_total_turn: 500,
        tokens_total_turn: 1500,
        cost_eur_turn: 0.1,
        context_summary_performed: true,
        context_summary_tokens_in: 100,
        context_summary_tokens_out: 50,
        context_summary_cost: 0.01,
      }),
    ]);
    const m = computeCumulativeMetricsFromTurns([t]);
    expect(m).toMatchObject({
      tokens_in_cumulative_models: 900,
      tokens_out_cumulative_models: 450,
      cost_eur_cumulative_models: 0.1,
      tokens_in_cumulative_summaries: 100,
      tokens_out_cumulative_summaries: 50,
      cost_eur_cumulative_summaries: 0.01,
      tokens_total_cumulative: 1500,
    });
    expect(m.cost_eur_cumulative).toBeCloseTo(0.11);
  });

  test('an analysis without metrics counts its own figures in the analysis part; a turn without totals is skipped', () => {
    const analysis = turn([step([])], {
      action: 'generate_synthesis',
      synthesis_tokens_in: 7,
      synthesis_tokens_out: 3,
      synthesis_cost_eur: 0.2,
    });
    const m = computeCumulativeMetricsFromTurns([analysis, turn([step([out(0, 0, 1)])])]);
    expect(m).toMatchObject({
      tokens_total_cumulative_syntheses: 10,
      cost_eur_cumulative_syntheses: 0.2,
      tokens_total_cumulative_models: 0,
      tokens_total_cumulative: 10,
    });
    // Any non-zero turn total, even the token total alone, takes precedence over the analysis's own figures.
    const totalOnly = turn([step([], { tokens_in_total_turn: 0, tokens_total_turn: 4 })], {
      action: 'generate_synthesis',
      synthesis_tokens_in: 7,
    });
    expect(computeCumulativeMetricsFromTurns([totalOnly])).toMatchObject({
      tokens_in_cumulative_syntheses: 0,
      cost_eur_cumulative_syntheses: 0,
    });
  });

  test('fallback totals apply only while the turns gave nothing', () => {
    expect(computeCumulativeMetricsFromTurns([])).toMatchObject({ tokens_total_cumulative: 0 });
    const empty = turn([step([])]);
    expect(computeCumulativeMetricsFromTurns([empty], { tokens_total: 42, cost_total: 1.5 })).toMatchObject({
      tokens_total_cumulative: 42,
      cost_eur_cumulative: 1.5,
    });
  });
});

describe('turn indexes', () => {
  const withIndexes = (...indexes: (number | undefined)[]) => indexes.map((i) => turn([], undefined, i));
  test.each([
    [withIndexes(0, 1, 3, 3), { count: 4, turnIndexRange: [0, 3], gaps: [2], hasGaps: true, isContinuous: false }],
    [withIndexes(0, 1, 1), { count: 3, gaps: [], hasGaps: false, isContinuous: false }],
    [withIndexes(2, 3, 4), { count: 3, minTurnIndex: 2, maxTurnIndex: 4, isContinuous: true }],
    [withIndexes(undefined, undefined), { count: 2, turnIndexRange: null, gaps: [], isContinuous: true }],
    [[], { count: 0, minTurnIndex: null, isContinuous: true }],
  ])('analyzeTurnIndexes %#', (turns, expected) => {
    expect(analyzeTurnIndexes(turns)).toMatchObject(expected);
  });

  test('formatTurnIndexAnalysis lists the first 10 gaps and counts the rest', () => {
    const turns = [0, 13].map((i) => turn([], undefined, i));
    expect(formatTurnIndexAnalysis(analyzeTurnIndexes(turns))).toBe(
      'count=2, turn_index_range=[0..13], gaps=[1,2,3,4,5,6,7,8,9,10... (+2 autres)], missing=12 tours',
    );
    expect(formatTurnIndexAnalysis(analyzeTurnIndexes(withIndexes(0, 1)))).toBe(
      'count=2, turn_index_range=[0..1], continuous=true',
    );
    expect(formatTurnIndexAnalysis(analyzeTurnIndexes([]))).toBe('NO_TURNS');
  });
});

describe('extractConfigFromTurn', () => {
  test('a divergence level without mode, defaults, and models from the steps', () => {
    const s = step([out(1, 1, 0, 'b'), out(1, 1, 0, 'a')]);
    s.model_ids = ['a'];
    const config = extractConfigFromTurn(
      turn([s], { action: 'initial', divergence_level: 0.3, model_aliases: { a: 'A' } }),
    );
    expect(config).toEqual({
      selectedModels: ['a', 'b'],
      systemPrompts: {},
      maxInputTokens: 8000,
      maxOutputTokens: 2000,
      initialPrompt: '',
      debateMode: 'constructive',
      divergenceLevel: 0.3,
      summaryModelId: null,
      summaryEveryNTurns: 3,
      maxSummaryTokens: 800,
      anonymizationEnabled: true,
      synthesisAnonymizationEnabled: true,
    });
    expect(extractConfigFromTurn({ cycles: [] })).toBeUndefined();
  });

  // Turns of earlier versions spell the two fields in camelCase; neither spelling may fall back to "balanced".
  test.each([
    [{ debate_mode: 'critical', divergence_level: 0.75 }, 'critical', 0.75],
    [{ debateMode: 'critical', divergenceLevel: 0.75 }, 'critical', 0.75],
    [{ divergenceLevel: 0.1 }, 'convergent', 0.1],
    [{ debateMode: 'refutative' }, 'refutative', 0.5],
    [{ debateMode: 'nonsense', divergence_level: 0.3 }, 'constructive', 0.3],
  ])('mode and level from %o give %s and %s', (params, mode, level) => {
    const config = extractConfigFromTurn(turn([], { action: 'initial', ...params }));
    expect(config).toMatchObject({ debateMode: mode, divergenceLevel: level });
  });

  test('selected models are kept to the enabled ones unless none is enabled', () => {
    const t = turn([], { action: 'initial', selected_models: ['a', 'b'] });
    expect(
      extractConfigFromTurn(t, [
        { id: 'a', enabled: true },
        { id: 'b', enabled: false },
      ])?.selectedModels,
    ).toEqual(['a']);
    expect(extractConfigFromTurn(t, [{ id: 'a', enabled: false }])?.selectedModels).toEqual(['a', 'b']);
  });
});
