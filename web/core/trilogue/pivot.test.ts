import type { ModelOutput, Turn, TurnStep } from '@core/service/types';
import { characterCount, buildItemLookup, triloguePivot, turnBadges } from './pivot';

function step(
  model: string,
  output: Partial<ModelOutput> | null,
  extra: Partial<TurnStep['output_payload']> = {},
  stepModels = [model],
): TurnStep {
  return {
    step_type: 'generate',
    executor: 'llm',
    model_ids: stepModels,
    prompt_frame_id: null,
    output_payload:
      output === null ? null : { outputs: [{ model_id: model, response_text: '', error: null, ...output }], ...extra },
  };
}

function turn(index: number | undefined, steps: TurnStep[]): Turn {
  return { turn_index: index, strategy_id: 'cross_trilogue', created_at: `t${index}`, cycles: [{ index: 0, steps }] };
}

const answer = (text: string, tokens = 10, cost = 0.01, latency = 100) => ({
  response_text: text,
  tokens_in: tokens,
  tokens_out: tokens,
  cost_eur: cost,
  latency_ms: latency,
});

describe('triloguePivot', () => {
  beforeEach(() => vi.spyOn(console, 'error').mockImplementation(() => {}));
  afterEach(() => vi.restoreAllMocks());

  test('no turns: the given columns are empty and the range is null', () => {
    const given = triloguePivot([], ['a', 'b', 'c']);
    expect(Object.keys(given.columns)).toEqual(['a', 'b', 'c']);
    expect(given.columns.a.items).toEqual([]);
    expect(given.all_turn_indices.size).toBe(0);
    expect([given.min_turn_index, given.max_turn_index]).toEqual([null, null]);
    expect(triloguePivot([]).columns).toEqual({});
  });

  test('a missing answer is a placeholder and every column has one item per index', () => {
    const turns = [
      turn(0, [step('a', answer('A0')), step('b', answer('B0')), step('c', answer('C0'))]),
      turn(2, [step('a', answer('A2')), step('c', { error: 'boom', is_quota_error: 'true' })]),
    ];
    const pivot = triloguePivot(turns, ['a', 'b', 'c']);
    expect(pivot.columns.b.items.map((i) => [i.turn_index, i.status])).toEqual([
      [0, 'ok'],
      [2, 'placeholder'],
    ]);
    expect(pivot.columns.c.items[1]).toMatchObject({
      status: 'error',
      response_text: '',
      error_message: 'boom',
      is_quota_error: true,
    });
    expect(pivot.columns.c).toMatchObject({ valid_responses_count: 1, errors_count: 1, placeholders_count: 0 });
    expect(pivot.columns.b.placeholders_count).toBe(1);
    expect([pivot.min_turn_index, pivot.max_turn_index]).toEqual([0, 2]);
  });

  test('a duplicated index is logged once and merged without counting the cost twice', () => {
    const first = turn(3, [step('a', { response_text: '', streaming: true })]);
    const again = turn(3, [step('a', answer('done', 10, 0.02, 300))]);
    const repeat = turn(3, [step('a', answer('done', 10, 0.02, 200))]);
    const pivot = triloguePivot([first, again, repeat], ['a']);
    expect(console.error).toHaveBeenCalledTimes(1);
    expect(pivot.columns.a.items).toHaveLength(1);
    expect(pivot.columns.a.items[0]).toMatchObject({
      status: 'ok',
      response_text: 'done',
      metrics: { tokens_in: 10, tokens_out: 10, cost_eur: 0.02, latency_ms: 300 },
    });
  });

  test('a step holding three answers gives each its own figures, never the step total', () => {
    const threeInOne: TurnStep = {
      step_type: 'generate',
      executor: 'llm',
      model_ids: ['a', 'b', 'c'],
      prompt_frame_id: null,
      output_payload: {
        outputs: [
          { model_id: 'a', response_text: 'A', tokens_in: 1, tokens_out: 2, cost_eur: 0.1 },
          { model_id: 'b', response_text: 'B', tokens_in: 3, tokens_out: 4, cost_eur: 0.2 },
          { model_id: 'c', response_text: 'C' },
        ],
        metrics: { tokens_in: 4, tokens_out: 6, cost_eur: 0.3 },
      },
    };
    const pivot = triloguePivot([turn(0, [threeInOne])], ['a', 'b', 'c']);
    expect(pivot.columns.a.items[0].metrics).toEqual({ tokens_in: 1, tokens_out: 2, cost_eur: 0.1 });
    expect(pivot.columns.b.items[0].metrics).toEqual({ tokens_in: 3, tokens_out: 4, cost_eur: 0.2 });
    expect(pivot.columns.c.items[0].metrics).toBeUndefined();
  });

  test('a streaming item merged with an error stops spinning and shows the error', () => {
    const pivot = triloguePivot(
      [turn(1, [step('a', { streaming: true })]), turn(1, [step('a', { error: 'quota' })])],
      ['a'],
    );
    expect(pivot.columns.a.items[0]).toMatchObject({ status: 'error', error_message: 'quota' });
  });

  test('an answer cut at the output-token limit says so until a whole answer replaces it', () => {
    const cut = { ...answer('Début'), output_limit_reached: true };
    const items = (...outputs: Partial<ModelOutput>[]) =>
      triloguePivot(
        outputs.map((output) => turn(1, [step('a', output)])),
        ['a'],
      ).columns.a.items[0];
    expect(items(cut)).toMatchObject({ status: 'ok', response_text: 'Début', cut: true });
    expect(items({ streaming: true }, cut).cut).toBe(true);
    expect(items(cut, answer('Réponse entière')).cut).toBeUndefined();
    expect(items({ ...answer('x'), output_limit_reached: 'true' } as never).cut).toBeUndefined();
  });

  test.each([
    ['an output outside the columns lands in the column its step names', 'x', ['a'], 'a'],
    ['a model id with a colon keeps its own column', 'llama3:8b', ['llama3:8b'], 'llama3:8b'],
  ])('%s', (_name, outputModel, stepModels, column) => {
    const pivot = triloguePivot([turn(0, [step(outputModel, answer('hi'), {}, stepModels)])], [column, 'other']);
    expect(pivot.columns[column].items[0].status).toBe('ok');
    expect(pivot.columns.other.items[0].status).toBe('placeholder');
  });

  test('without given ids the columns are sorted; skipped steps and odd data never stop it', () => {
    const turns = [
      turn(0, [step('zeta', answer('z')), step('alpha', answer('a')), step('mid', null)]),
      {
        turn_index: 1,
        cycles: [{ index: 0, steps: [{ ...step('mid', null), output_payload: { outputs: 'bad' as never } }] }],
      } as Turn,
      turn(undefined, [step('ghost', answer('g'))]),
    ];
    const pivot = triloguePivot(turns);
    expect(pivot.model_ids).toEqual(['alpha', 'ghost', 'mid', 'zeta']);
    expect([...pivot.all_turn_indices]).toEqual([0, 1]);
    expect(pivot.columns.ghost.items.every((i) => i.status === 'placeholder')).toBe(true);
  });

  test.each([
    ['given', ['constructor', 'toString', '__proto__']],
    ['found in the turns', undefined],
  ])('output ids named like object members are columns like any other (%s)', (_case, given) => {
    const turns = [
      turn(0, [step('constructor', answer('C')), step('toString', answer('T')), step('__proto__', answer('P'))]),
      // An answer of a model that is no column is dropped, whatever its name.
      turn(1, [step('hasOwnProperty', answer('H')), step('toString', answer('T1'))]),
    ];
    const pivot = triloguePivot(turns, given);
    const ids = ['constructor', 'toString', '__proto__'];
    if (given) expect(pivot.model_ids).toEqual(ids);
    for (const id of ids) expect(Object.hasOwn(pivot.columns, id)).toBe(true);
    expect(pivot.columns['toString'].items.map((i) => i.response_text)).toEqual(['T', 'T1']);
    expect(pivot.columns.__proto__.items.map((i) => [i.turn_index, i.status])).toEqual([
      [0, 'ok'],
      [1, 'placeholder'],
    ]);
    expect(buildItemLookup(pivot)('constructor', 0)?.response_text).toBe('C');
  });

  test('a provisional streaming output counts among the placeholders', () => {
    const pivot = triloguePivot([turn(4, [step('a', { streaming: true })])], ['a']);
    expect(pivot.columns.a.items[0].status).toBe('streaming');
    expect(pivot.columns.a.placeholders_count).toBe(1);
  });

  test.each([
    [
      'targets_used with three notes: each answer its own order or targets',
      {
        trilogue: {
          targets_used: [
            { for_model_id: 'a', targets: ['b', 'c'], order: ['c', 'b'] },
            { for_model_id: 'b', targets: ['a', 'c'], order: [] },
            { for_model_id: 'c', targets: ['a', 'b'] },
          ],
        },
      },
      { a: ['c', 'b'], b: ['a', 'c'], c: ['a', 'b'] },
      2,
    ],
    [
      'a note of its own for one model',
      { trilogue: { for_model_id: 'a', targets: ['b'], recent_window: 4 } },
      { a: ['b'], b: undefined, c: undefined },
      4,
    ],
    [
      'another meta shape is ignored',
      { trilogue: { for_model_id: 7 } },
      { a: undefined, b: undefined, c: undefined },
      null,
    ],
  ])('%s', (_name, meta, expected, window) => {
    const steps = ['a', 'b', 'c'].map((m) => step(m, answer(m), { meta: meta as never }));
    const pivot = triloguePivot([turn(1, steps)], ['a', 'b', 'c']);
    for (const [model, targets] of Object.entries(expected))
      expect(pivot.columns[model].items[0].targets).toEqual(targets);
    if (window !== null) expect(pivot.columns.a.items[0].trilogue_meta?.recent_window).toBe(window);
    else expect(pivot.columns.a.items[0].trilogue_meta).toBeNull();
  });

  test.each([
    [
      'the stored answer names its stand-in and why',
      step('c', { ...answer('C'), fallback_model_id: 'c-mini', fallback_reason: 'overloaded (503)' }),
      { modelId: 'c-mini', reason: 'overloaded (503)' },
    ],
    [
      "an earlier record: the stand-in answered in the asked model's step",
      step('c-mini', answer('C'), {}, ['c']),
      { modelId: 'c-mini' },
    ],
    ['the asked model answered', step('c', { ...answer('C'), fallback_model_id: 'c' }), undefined],
    ['a failed answer names no writer', step('c', { error: 'boom', fallback_model_id: 'c-mini' }), undefined],
  ])('who wrote an answer: %s', (_name, written, substitute) => {
    const pivot = triloguePivot([turn(0, [written])], ['a', 'b', 'c']);
    expect(pivot.columns.c.items[0].substitute).toEqual(substitute);
  });

  test('the lookup yields the item of a model and index, nothing otherwise', () => {
    const get = buildItemLookup(triloguePivot([turn(0, [step('a', answer('A'))])], ['a']));
    expect(get('a', 0)?.response_text).toBe('A');
    expect(get('a', 1)).toBeUndefined();
    expect(get('b', 0)).toBeUndefined();
  });

  test.each([
    ['the same answer read again', answer('A'), true],
    ['another text', answer('B'), false],
    ['other figures', answer('A', 11), false],
    ['the answer cut at its limit', { ...answer('A'), output_limit_reached: true }, false],
  ])('with the items kept from before, %s gives the kept item: %s', (_, output, kept) => {
    const items = new Map();
    const first = buildItemLookup(triloguePivot([turn(0, [step('a', answer('A'))])], ['a']), items)('a', 0);
    const again = buildItemLookup(triloguePivot([turn(0, [step('a', output)])], ['a']), items)('a', 0);
    expect(again === first).toBe(kept);
    expect(again?.response_text).toBe(output.response_text);
  });
});

describe('turnBadges', () => {
  const withMetrics = (metrics: Record<string, unknown>, state?: Record<string, unknown>): TurnStep => ({
    step_type: 'summarize',
    executor: 'llm',
    model_ids: [],
    prompt_frame_id: null,
    output_payload: { outputs: [], metrics: metrics as never, ...(state ? { strategy_specific_state: state } : {}) },
  });

  test.each([
    [
      'summary with its own text',
      [
        withMetrics({
          context_summary_performed: true,
          context_summary_model: 's',
          context_summary: ' sum ',
          context_summary_cost: 0.5,
        }),
      ],
      { model: 's', text: 'sum', cost: 0.5 },
      null,
    ],
    [
      'summary text from the strategy state',
      [withMetrics({ context_summary_performed: true }, { cross_trilogue_adaptive: { global_summary: ' g ' } })],
      { model: null, text: 'g', tokensIn: 0 },
      null,
    ],
    [
      'scoring only, the later step names the model',
      [
        withMetrics({ scoring_only_performed: true, scoring_only_model: 'x' }),
        withMetrics({ scoring_only_performed: true, scoring_only_model: 'y' }),
      ],
      null,
      { model: 'y' },
    ],
    ['none', [withMetrics({})], null, null],
  ])('%s', (_name, steps, summary, scoring) => {
    const badges = turnBadges(turn(1, steps));
    if (summary) expect(badges.summary).toMatchObject(summary);
    else expect(badges.summary).toBeNull();
    expect(badges.scoring).toEqual(scoring);
  });
});

describe('characterCount', () => {
  it.each(['', 'plain', 'é😀a', '\ud83d\ude00\ud83d', 'a\ude00\ud800b', '\ud800\ud800\udc00'])(
    'counts %j as its code points',
    (text) => expect(characterCount(text)).toBe([...text].length),
  );
});
