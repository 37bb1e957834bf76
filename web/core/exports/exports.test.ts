import type { Turn } from '@core/service/types';
import type { SessionSnapshot, SynthesisRecord } from '@core/sessions/types';
import { buildExportFileName, snapshotFileName } from './fileNames';
import { normalizeSnapshotForExport, resolveDebateMode } from './normalize';
import { buildAnalysisExport, buildSnapshotExport, reconcileExportTurns } from './snapshot';
import { exportTimeline } from './timeline';
import { answerStep, FIXTURE_NOW, fixtureSession } from './testing';

const turn = (index: number, extra: Partial<Turn> = {}): Turn => ({
  turn_index: index,
  created_at: `2025-03-07T08:0${index}:00.000Z`,
  cycles: [{ index: 0, steps: [answerStep('m', `answer ${index}`, { tokens_in: 1, tokens_out: 2, cost_eur: 0.5 })] }],
  ...extra,
});
const pseudo = (index: number, params: Record<string, unknown>): Turn =>
  ({ turn_index: index, cycles: [], strategy_params: { action: 'generate_synthesis', ...params } }) as Turn;

describe('file names', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  test.each([
    ['UTC', undefined, undefined, 'quillastro_session_2025-03-07_09h05m30s.md'],
    ['UTC', 'quillastro_session', 'docx', 'quillastro_session_2025-03-07_09h05m30s.docx'],
    ['Pacific/Kiritimati', 'x', 'md', 'x_2025-03-07_23h05m30s.md'],
  ])('in %s: %s.%s', (tz, base, extension, expected) => {
    process.env.TZ = tz;
    expect(buildExportFileName(base, extension, FIXTURE_NOW)).toBe(expected);
  });

  // Around midnight the local day differs from the UTC day: the name keeps the local one.
  test.each([
    ['Asia/Tokyo', '2025-03-07T14:30:00Z', 'quillastro_session_2025-03-07_23h30m00s.md'],
    ['Asia/Tokyo', '2025-03-07T15:30:00Z', 'quillastro_session_2025-03-08_00h30m00s.md'],
    ['America/New_York', '2025-03-08T04:30:00Z', 'quillastro_session_2025-03-07_23h30m00s.md'],
    ['America/New_York', '2025-03-08T05:30:00Z', 'quillastro_session_2025-03-08_00h30m00s.md'],
  ])('in %s at %s', (tz, instant, expected) => {
    process.env.TZ = tz;
    expect(buildExportFileName(undefined, undefined, new Date(instant))).toBe(expected);
  });

  test('the snapshot file name', () => {
    expect(snapshotFileName('abcdefgh-ijkl', FIXTURE_NOW)).toBe(
      'quillastro-snapshot-abcdefgh-2025-03-07T09-05-30.json',
    );
  });
});

describe('normalisation', () => {
  const session = (config: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
    ({ ...fixtureSession(), config, ...extra }) as SessionSnapshot;

  test.each([
    [{ divergenceLevel: 0.4 }, 'balanced', { config: { divergenceLevel: 0.4 } }],
    [{ divergenceLevel: 0.125 }, 'convergent', { config: { divergenceLevel: 0.125 } }],
    [{ divergenceLevel: 1.7 }, 'refutative', { config: { divergenceLevel: 1.7 } }],
    [{}, 'balanced', undefined],
    [{ debateMode: 'critical', divergenceLevel: 0 }, 'critical', { config: { divergenceLevel: 0 } }],
    [{ debateMode: 'wild', adaptiveMetrics: { x: 1 } }, 'balanced', { config: { adaptiveMetrics: { x: 1 } } }],
  ])('%j gives %s', (config, mode, legacy) => {
    const input = session(config);
    const copy = structuredClone(input);
    const out = normalizeSnapshotForExport(input, { preserveLegacy: true });
    expect(out.config).toEqual({ debateMode: mode });
    expect(out.schemaVersion).toBe(2);
    expect(out.legacy).toEqual(legacy);
    expect(input).toEqual(copy);
  });

  test('legacy fields merge into a legacy field the session already had; without the option none is kept', () => {
    const input = session({ divergenceLevel: 0.9 }, { legacy: { note: 'kept', config: { other: 1 } } });
    expect(normalizeSnapshotForExport(input, { preserveLegacy: true }).legacy).toEqual({
      note: 'kept',
      config: { other: 1, divergenceLevel: 0.9 },
    });
    expect(normalizeSnapshotForExport(input).legacy).toEqual({ note: 'kept', config: { other: 1 } });
  });

  test('resolving agrees with the mode bands (upper bounds inclusive)', () => {
    expect([0, 0.125, 0.126, 0.375, 0.625, 0.875, 0.876, -3, NaN].map((d) => resolveDebateMode(undefined, d))).toEqual([
      'convergent',
      'convergent',
      'constructive',
      'constructive',
      'balanced',
      'critical',
      'refutative',
      'convergent',
      'balanced',
    ]);
  });
});

describe('turns for an export', () => {
  const entry = (turns: Turn[] = []) => fixtureSession({ turns });
  const stored = (turns: Turn[], syntheses?: SynthesisRecord[]) => fixtureSession({ turns, syntheses });
  const five = [0, 1, 2, 3, 4].map((i) => turn(i));
  const seven = [0, 1, 2, 3, 4, 5, 6].map((i) => turn(i));

  test.each([
    ['the store holds turns', entry(five), null, seven, 'store_full', 5, undefined],
    ['stored turns', entry(), stored(five), [], 'indexeddb', 5, undefined],
    [
      'stored analyses only',
      entry(),
      stored([], [{ model_id: 'm', synthesis_text: 't', timestamp: 'x', turn_index: 0 }]),
      [],
      'indexeddb',
      0,
      undefined,
    ],
    [
      'more turns in memory',
      entry(),
      stored(five),
      seven,
      'cache_fallback',
      7,
      'Export réconcilié avec cache mémoire (7 tours vs 5 persistés — écriture IndexedDB en cours).',
    ],
    [
      'memory only',
      undefined,
      null,
      five.slice(0, 3),
      'cache_fallback',
      3,
      'Export potentiellement tronqué: fallback sur cache local (IndexedDB indisponible ou session introuvable).',
    ],
    ['nothing', undefined, null, [], 'none', 0, undefined],
  ] as const)('%s', (_name, storeEntry, snapshot, memory, source, count, warning) => {
    const result = reconcileExportTurns(storeEntry, snapshot, memory);
    expect(result.source).toBe(source);
    expect(result.turns).toHaveLength(count);
    expect(result.warning).toBe(warning);
  });
});

describe('snapshot export', () => {
  test('longer turns in memory replace the stored ones, with their debate-turn count and recomputed totals', () => {
    const memory = [turn(0), pseudo(1, { synthesis_text: 'a' }), turn(2)];
    const record = buildSnapshotExport(fixtureSession({ turns: [turn(0)], turnCount: 1 }), memory, FIXTURE_NOW);
    expect(record).toMatchObject({
      format: 'quillastro-session-snapshot',
      format_version: 2,
      exportedAt: FIXTURE_NOW.toISOString(),
    });
    expect(record.snapshot.turns).toHaveLength(3);
    expect(record.snapshot.turnCount).toBe(2);
    expect(record.snapshot).toMatchObject({ tokens_total: 6, cost_total: 1, cost_per_model: { m: 1 } });
  });

  test('stored turns stay when memory has no more', () => {
    const session = fixtureSession({ turns: [turn(0), turn(1)], turnCount: 2 });
    const record = buildSnapshotExport(session, [turn(0)], FIXTURE_NOW);
    expect(record.snapshot.cost_total).toBe(session.cost_total);
    expect(record.snapshot.config.debateMode).toBe('critical');
  });
});

describe('analysis export', () => {
  const base = (turns: Turn[], extra: Partial<SessionSnapshot> = {}) => fixtureSession({ turns, ...extra });

  test('alternating sessions have no analysis record', () => {
    expect(buildAnalysisExport(base([turn(0)], { strategyId: 'alternating_dialogue' }), FIXTURE_NOW)).toBeNull();
    expect(buildAnalysisExport(undefined, FIXTURE_NOW)).toBeNull();
  });

  test('entries, duplicate answers, repeated indexes and the latest meta-analysis', () => {
    const twice: Turn = {
      ...turn(1, { user_message: 'more', strategy_params: { action: 'continue', debate_mode: 'critical' } }),
      cycles: [{ index: 0, steps: [answerStep('m', 'same'), answerStep('m', 'same'), answerStep('n', 'same')] }],
    };
    const syntheses: SynthesisRecord[] = [
      {
        model_id: 'a',
        synthesis_text: 'old',
        timestamp: '2025-03-07T08:00:00Z',
        turn_index: 0,
        synthesis_mode: 'meta',
      },
      {
        model_id: 'b',
        synthesis_text: 'new',
        timestamp: '2025-03-07T09:00:00Z',
        turn_index: 1,
        synthesis_mode: 'meta',
      },
    ];
    const session = base(
      [turn(0, { user_message: 'first' }), twice, turn(1), pseudo(2, { synthesis_turn_index: 1, synthesis_text: 's' })],
      {
        strategyId: 'cross_dialogue',
        syntheses,
      },
    );
    const before = structuredClone(session.syntheses);
    const record = buildAnalysisExport(session, FIXTURE_NOW)!;
    expect(record.turns.map((e) => [e.type, e.turn_index])).toEqual([
      ['turn', 0],
      ['turn', 1],
      ['synthesis', 1],
    ]);
    expect(record.turns[0]).not.toHaveProperty('user_intervention');
    expect(record.turns[1]).toMatchObject({ user_intervention: 'more', debateMode: 'critical', debate_pillar: 0.75 });
    expect((record.turns[1] as { responses: unknown[] }).responses).toEqual([
      { model_id: 'm', response_text: 'same', length: 4 },
      { model_id: 'n', response_text: 'same', length: 4 },
    ]);
    expect(record.summary.debate_pillar_history).toEqual([0.5, 0.75, 0.5]);
    expect(record.summary.total_turns).toBe(3);
    expect(record.meta_synthesis).toMatchObject({ model_id: 'b', synthesis_text: 'new' });
    expect(session.syntheses).toEqual(before);
    expect(record.config).toEqual({
      selectedModels: ['model-a', 'model-b'],
      debateMode: 'critical',
      summaryEveryNTurns: 2,
      maxSummaryTokens: 1200,
    });
  });
});

describe('export timeline', () => {
  test('an analysis of turn 1 prints between turns 1 and 2; one sharing its id with a pseudo-turn prints once, in its place', () => {
    const records: SynthesisRecord[] = [
      { model_id: 'x', synthesis_text: 'after 1', timestamp: '2025-03-07T08:01:30Z', turn_index: 1 },
      {
        model_id: 'y',
        synthesis_text: 'shared',
        timestamp: '2025-03-07T08:00:30Z',
        turn_index: 2,
        synthesis_id: 'id-1',
      },
    ];
    const turns = [turn(0), turn(1), pseudo(2, { synthesis_id: 'id-1', synthesis_text: 'pseudo' }), turn(3)];
    const items = exportTimeline(turns, records);
    const names = items.map((i) => (i.type === 'turn' ? `turn ${i.turn.turn_index}` : i.synthesis?.synthesis_text));
    expect(names).toEqual(['turn 0', 'turn 1', 'after 1', 'shared', 'turn 3']);
  });

  test('a pseudo-turn without a record is rebuilt from its own fields; one without text prints nothing', () => {
    const items = exportTimeline(
      [turn(0), pseudo(1, { synthesis_text: 'own', synthesis_number: 4 }), pseudo(2, {})],
      [],
    );
    expect(items.map((i) => (i.type === 'synthesis' ? (i.synthesis?.synthesis_text ?? null) : 'turn'))).toEqual([
      'turn',
      'own',
      null,
    ]);
  });
});
