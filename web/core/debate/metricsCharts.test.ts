import { modelCatalogue } from '@core/models/catalogue';
import type { StepMetrics, Turn } from '@core/service/types';
import {
  adaptiveChartData,
  buildEvolutionData,
  chartDisplay,
  darkenColor,
  costTickDecimals,
  formatCostTick,
  formatTokenTick,
  providerModelColor,
  routerLevelColor,
  routerLevelFromDivergence,
} from './metricsCharts';

const catalogue = [...modelCatalogue, { id: 'gpt-extra', name: 'Extra', provider: 'openai' as const, enabled: true }];

describe('providerModelColor', () => {
  const list = [
    'gpt-4o',
    'gpt-4o-mini',
    'claude-sonnet-4-6',
    'gpt-5.5',
    'gpt-extra',
    'command-r',
    'grok-3',
    'unknown-model',
  ];
  it.each([
    ['gpt-4o', '#10A37F'],
    ['gpt-4o-mini', '#0D8A6B'],
    ['claude-sonnet-4-6', '#D97757'],
    ['gpt-5.5', '#14B894'],
    // the third shade also serves the fourth
    ['gpt-extra', '#14B894'],
    ['command-r', '#6B7280'],
    ['grok-3', '#000000'],
    ['unknown-model', '#6B7280'],
  ])('%s -> %s', (id, color) => {
    expect(providerModelColor(id, list, catalogue)).toBe(color);
  });
});

describe('darkenColor', () => {
  it.each([
    ['#10A37F', '#0d8a6b'],
    ['#000000', '#000000'],
    ['#FFFFFF', '#d8d8d8'],
    ['not a colour', 'not a colour'],
  ])('%s -> %s', (hex, darker) => {
    expect(darkenColor(hex)).toBe(darker);
  });
});

describe('chart point rules', () => {
  it.each([
    [0, 'noData'],
    [1, 'onlyOne'],
    [2, 'charts'],
    [7, 'charts'],
  ])('%i points -> %s', (count, display) => {
    expect(chartDisplay(count)).toBe(display);
  });

  // Spaces compared plain: the platform writes no-break ones where the language wants them.
  const plain = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');

  it.each([
    [900, 'en-US', '900'],
    [1800, 'en-US', '1.8K'],
    [1800, 'fr-FR', '1,8 k'],
    [12_600, 'en-US', '12.6K'],
  ])('token tick %i in %s -> %s', (value, language, text) =>
    expect(plain(formatTokenTick(value, language))).toBe(text),
  );

  it.each([
    // Small costs keep two significant digits instead of reading 0,00 on every tick.
    [[0.0031, 0.0008], 4],
    [[0.05], 3],
    [[0.5, 12], 2],
    [[0.0000012], 6],
    [[], 6],
  ])('cost axis of %j has %i decimals', (costs, decimals) => {
    expect(costTickDecimals(costs.map((c, turn) => ({ turn: turn + 1000, cost_eur_cumulative: c })))).toBe(decimals);
  });

  it.each([
    [0.0016, 'fr-FR', 4, '0,0016'],
    [0.0016, 'en-US', 4, '0.0016'],
    [2, 'fr-FR', 2, '2,00'],
    [Number.NaN, 'fr-FR', 2, '0'],
    ['x', 'en-US', 2, '0'],
  ])('cost tick %j in %s with %i decimals -> %s', (value, language, decimals, text) =>
    expect(formatCostTick(value, language, decimals)).toBe(text),
  );
});

function turn(
  index: number,
  opts: { cost?: number; analysis?: boolean; depths?: number[]; mode?: string; models?: string[] } = {},
): Turn {
  const models = opts.models ?? ['gpt-4o', 'claude-sonnet-4-6'];
  const metrics: StepMetrics = {
    tokens_in_total_turn: 100,
    tokens_out_total_turn: 50,
    tokens_total_turn: 150,
    cost_eur_turn: opts.cost ?? 0.01,
  };
  if (opts.depths) metrics.adaptive_metrics = { interaction_depths: opts.depths };
  return {
    turn_index: index,
    turn_id: `t${index}`,
    strategy_params: opts.analysis
      ? { action: 'generate_synthesis', synthesis_tokens_in: 10, synthesis_tokens_out: 5, synthesis_cost_eur: 0.5 }
      : { action: 'continue', debate_mode: opts.mode },
    cycles: [
      {
        index: 0,
        steps: opts.analysis
          ? []
          : models.map((m, i) => ({
              step_type: 'generate',
              executor: 'llm',
              model_ids: [m],
              prompt_frame_id: null,
              output_payload: {
                outputs: [{ model_id: m, tokens_in: 50, tokens_out: 25, cost_eur: (opts.cost ?? 0.01) / 2 }],
                metrics: i === 0 ? metrics : undefined,
              },
            })),
      },
    ],
  };
}

describe('buildEvolutionData', () => {
  it('labels points by debate turns; an analysis adds to the point of its turn', () => {
    const points = buildEvolutionData([turn(0), turn(1), turn(2, { analysis: true }), turn(3)]);
    expect(points.map((p) => p.turn)).toEqual([1, 2, 3]);
    expect(points[1].cost_eur_cumulative_syntheses).toBeCloseTo(0.5);
    expect(points[1].cost_eur_cumulative).toBeCloseTo(0.52);
    expect(points[2].tokens_total_cumulative).toBe(465);
    expect(points[2].cost_per_model['gpt-4o']).toBeCloseTo(0.015);
  });

  it('gives nothing for no turns', () => {
    expect(buildEvolutionData([])).toEqual([]);
  });
});

describe('adaptiveChartData', () => {
  it('divides depths by 50 unless a depth is larger, and labels by debate turn', () => {
    const data = adaptiveChartData([
      turn(0, { depths: [20, 30] }),
      turn(1, { analysis: true }),
      turn(2, { depths: [10, 40], mode: 'critical' }),
    ]);
    expect(data.maxDepth).toBe(50);
    expect(data.modelIds).toEqual(['gpt-4o', 'claude-sonnet-4-6']);
    expect(data.points.map((p) => p.turn)).toEqual([1, 2]);
    expect(data.points[0]).toMatchObject({
      interaction_depth_model0: 0.4,
      interaction_depth_model1: 0.6,
      interaction_depth_raw: 25,
      interaction_depth_avg: 0.5,
    });
    expect(data.points[0].interaction_depth_model2).toBeUndefined();
    expect(data.points[1].divergence_adjusted).toBe(0.75);
  });

  it('uses the largest depth when it exceeds 50; turns without adaptive metrics give no point', () => {
    const data = adaptiveChartData([turn(0, { depths: [80, 20] }), turn(1)]);
    expect(data.maxDepth).toBe(80);
    expect(data.points).toHaveLength(1);
    expect(data.points[0].interaction_depth_model0).toBe(1);
  });
});

describe('router levels', () => {
  it.each([
    [0.1, 'CONSENSUS', '#3b82f6'],
    [0.375, 'COOPERATIVE', '#22c55e'],
    [0.5, 'MODERATE_CRITIC', '#eab308'],
    [0.75, 'COMBATIVE', '#f97316'],
    [0.9, 'REFUTATIVE', '#ef4444'],
  ])('%f -> %s', (divergence, level, color) => {
    expect(routerLevelFromDivergence(divergence)).toBe(level);
    expect(routerLevelColor(divergence)).toBe(color);
  });
});

describe('buildEvolutionData against a full recount', () => {
  it('each point equals the metrics of its whole prefix', async () => {
    const { computeCumulativeMetricsFromTurns } = await import('./turnMetrics');
    const { calculateMetricsFromTurns } = await import('@core/sessions/metrics');
    const turns = [
      turn(0, { cost: 0.013 }),
      turn(1, { cost: 0.021 }),
      turn(2, { analysis: true }),
      turn(3, { cost: 0.007 }),
    ];
    const points = buildEvolutionData(turns);
    const ends = [1, 3, 4];
    ends.forEach((length, i) => {
      const prefix = turns.slice(0, length);
      const whole = computeCumulativeMetricsFromTurns(prefix);
      expect(points[i].tokens_total_cumulative).toBe(whole.tokens_total_cumulative);
      expect(points[i].cost_eur_cumulative).toBeCloseTo(
        whole.cost_eur_cumulative_models + whole.cost_eur_cumulative_summaries + whole.cost_eur_cumulative_syntheses,
        12,
      );
      expect(points[i].cost_per_model['gpt-4o']).toBeCloseTo(
        calculateMetricsFromTurns(prefix).cost_per_model['gpt-4o'],
        12,
      );
    });
  });
});
