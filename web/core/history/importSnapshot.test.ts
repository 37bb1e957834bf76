import type { Turn } from '@core/service/types';
import {
  ANALYSIS_EXPORT_REFUSAL,
  checkFileStructure,
  importModeAfterRestore,
  IMPORT_TEXT_LIMITS,
  INCOMPLETE_SNAPSHOT_REFUSAL,
  newImportedSessionId,
  parseSnapshotBytes,
  prepareImportedSession,
  readSnapshotFile,
  renumberTurns,
  UNKNOWN_FORMAT_REFUSAL,
} from './importSnapshot';

const NOW = new Date('2026-01-02T03:04:05.000Z');

function turn(index: number, extra: Partial<Turn> = {}): Turn {
  return {
    turn_index: index,
    created_at: `2026-01-01T10:0${index}:00.000Z`,
    user_message: `m${index}`,
    cycles: [],
    ...extra,
  };
}

/** A turn whose one step answered with `output`. */
function turnWithOutput(output: Record<string, unknown>): Turn {
  return turn(0, {
    cycles: [
      {
        index: 0,
        steps: [
          {
            step_type: 'generate',
            executor: 'llm',
            model_ids: [],
            prompt_frame_id: null,
            output_payload: { outputs: [output] },
          },
        ],
      },
    ],
  });
}

function analysis(afterTurn: number, stamp: string, extra: Record<string, unknown> = {}): Turn {
  return {
    turn_index: 99,
    cycles: [],
    strategy_params: {
      action: 'generate_synthesis',
      synthesis_turn_index: afterTurn,
      synthesis_timestamp: stamp,
      synthesis_text: 'A',
      ...extra,
    },
  } as Turn;
}

function file(snapshot: Record<string, unknown> = {}, outer: Record<string, unknown> = {}) {
  return {
    format: 'quillastro-session-snapshot',
    format_version: 2,
    exportedAt: '2026-01-01T00:00:00.000Z',
    snapshot: {
      id: 'old',
      title: 'T',
      createdAt: '2026-01-01T09:00:00.000Z',
      updatedAt: '2026-01-01T09:00:00.000Z',
      strategyId: 'cross_dialogue',
      turnCount: 1,
      turns: [turn(0)],
      config: { selectedModels: ['a'], debateMode: 'critical' },
      ...snapshot,
    },
    ...outer,
  };
}

describe('refusals', () => {
  const analysisExport = { sessionId: 's', strategyId: 'cross_dialogue', turns: [], summary: {} };
  test.each([
    ['an analysis export', analysisExport, ANALYSIS_EXPORT_REFUSAL],
    [
      'an analysis export carrying a format',
      { ...analysisExport, format: 'quillastro-session-snapshot', format_version: 2, snapshot: {} },
      ANALYSIS_EXPORT_REFUSAL,
    ],
    ['a list', [], UNKNOWN_FORMAT_REFUSAL],
    ['null', null, UNKNOWN_FORMAT_REFUSAL],
    ['another format', file({}, { format: 'other' }), UNKNOWN_FORMAT_REFUSAL],
    ['format version 3', file({}, { format_version: 3 }), UNKNOWN_FORMAT_REFUSAL],
    ['a snapshot that is a list', file({}, { snapshot: [] }), UNKNOWN_FORMAT_REFUSAL],
    ['empty turns', file({ turns: [] }), INCOMPLETE_SNAPSHOT_REFUSAL],
    ['no createdAt', file({ createdAt: undefined }), INCOMPLETE_SNAPSHOT_REFUSAL],
    ['no strategyId', file({ strategyId: null }), INCOMPLETE_SNAPSHOT_REFUSAL],
    ['turns that are not a list', file({ turns: { 0: turn(0) } }), INCOMPLETE_SNAPSHOT_REFUSAL],
  ])('%s', (_name, data, text) => {
    expect(() => readSnapshotFile(data)).toThrow(text);
  });

  test.each([
    ['an unknown strategy', { strategyId: 'debate_club' }, 'snapshot.strategyId'],
    ['a date that does not parse', { createdAt: 'yesterday' }, 'snapshot.createdAt doit être une date valide'],
    ['a title that is no text', { title: 42 }, 'snapshot.title doit être un texte'],
    ['a total that is text', { cost_total: '3' }, 'snapshot.cost_total doit être un nombre fini'],
    ['a negative total', { tokens_total: -1 }, 'snapshot.tokens_total'],
    ['tags that are no list', { tags: 'imported' }, 'snapshot.tags doit être une liste'],
    [
      'a turn index that is no integer',
      { turns: [turn(0), turn(1.5)] },
      'snapshot.turns[1].turn_index doit être un entier',
    ],
    ['a turn that is no object', { turns: [turn(0), 'x'] }, 'snapshot.turns[1] doit être un objet'],
    ['a model list holding a number', { config: { selectedModels: ['a', 7] } }, 'snapshot.config.selectedModels[1]'],
    [
      'an output text that is a number',
      { turns: [turnWithOutput({ response_text: 3 as unknown as string })] },
      'outputs[0].response_text',
    ],
    [
      'an analysis index below zero',
      { syntheses: [{ model_id: 'a', synthesis_text: 't', timestamp: '2026-01-01T00:00:00Z', turn_index: -1 }] },
      'snapshot.syntheses[0].turn_index',
    ],
    ['a state that is a list', { strategy_specific_state: [] }, 'snapshot.strategy_specific_state doit être un objet'],
  ])('%s is refused, naming the field', (_name, fields, named) => {
    expect(() => readSnapshotFile(file(fields))).toThrow(named);
  });

  // A cross dialogue runs with two models: a session of another count is refused, as its restore and continue are.
  const asking = (index: number, models: string[]) =>
    turn(index, { strategy_params: { action: index === 0 ? 'initial' : 'continue', selected_models: models } });
  test.each([
    ['its turns asked three models', { turns: [asking(0, ['a', 'b']), asking(1, ['a', 'b', 'c'])] }, 3],
    [
      'its turns were answered by three models',
      {
        turns: [
          turnWithOutput({ model_id: 'a' }),
          turnWithOutput({ model_id: 'b' }),
          turnWithOutput({ model_id: 'c' }),
        ].map((t, i) => ({ ...t, turn_index: i })),
      },
      3,
    ],
    [
      'its state names one model',
      {
        turns: [asking(0, ['a', 'b'])],
        strategy_specific_state: { cross_dialogue: { config: { selected_models: ['a'] } } },
      },
      1,
    ],
    [
      'two models, adaptive',
      { strategyId: 'cross_dialogue_adaptive', turns: [asking(0, ['a', 'b']), asking(1, ['a', 'b'])] },
      null,
    ],
    ['three models, trilogue', { strategyId: 'cross_trilogue', turns: [asking(0, ['a', 'b', 'c'])] }, null],
  ])('a cross dialogue session when %s', (_name, fields, count) => {
    const importing = () => prepareImportedSession(file(fields), 'new', NOW);
    if (count === null) expect(importing).not.toThrow();
    else expect(importing).toThrow(`exactement deux modèles différents sont requis, cette session en compte ${count}`);
  });

  test('format version 1 is read like version 2', () => {
    expect(readSnapshotFile(file({}, { format_version: 1 })).strategyId).toBe('cross_dialogue');
  });
});

describe('hostile files', () => {
  const deep = () => {
    let value: unknown = 0;
    for (let i = 0; i < 200; i += 1) value = [value];
    return value;
  };
  test.each([
    [
      'a prototype key',
      JSON.parse(
        '{"format":"quillastro-session-snapshot","format_version":2,"snapshot":{"__proto__":{"polluted":true}}}',
      ),
      'clé interdite « __proto__ »',
    ],
    [
      'a nested constructor key',
      file({ config: JSON.parse('{"constructor":{"prototype":{"x":1}}}') }),
      'clé interdite « constructor »',
    ],
    [
      'a prototype key in a turn',
      file({ turns: [JSON.parse('{"turn_index":0,"cycles":[],"prototype":1}')] }),
      'clé interdite « prototype »',
    ],
    ['a nesting too deep', file({ strategy_specific_state: { deep: deep() } }), 'imbrication trop profonde'],
    [
      'a number past the float range',
      JSON.parse('{"format":"quillastro-session-snapshot","format_version":2,"snapshot":{"cost_total":1e999}}'),
      "n'est pas un nombre fini",
    ],
  ])('%s', (_name, data, text) => {
    expect(() => readSnapshotFile(data)).toThrow(text);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  test('a file with too many values is refused before it is read further', () => {
    expect(() => checkFileStructure({ list: new Array(30).fill(0) }, { maxDepth: 64, maxValues: 20 })).toThrow(
      'trop volumineux',
    );
    const huge = file({ strategy_specific_state: { list: new Array(2_000_001).fill(0) } });
    expect(() => readSnapshotFile(huge)).toThrow('trop volumineux');
  });
});

describe('the imported session', () => {
  test('turns 2, 0, an analysis after 0, and 1 come back in debate order, numbered without gaps', () => {
    const turns = [turn(2), turn(0), analysis(0, '2026-01-01T10:00:30.000Z'), turn(1)];
    const ordered = renumberTurns(turns, NOW.toISOString());
    expect(ordered.map((t) => t.user_message ?? 'analysis')).toEqual(['m0', 'analysis', 'm1', 'm2']);
    expect(ordered.map((t) => t.turn_index)).toEqual([0, 1, 2, 3]);
    // A turn without a time takes its analysis time; the input is unchanged.
    expect(ordered[1].created_at).toBe('2026-01-01T10:00:30.000Z');
    expect(turns[2].turn_index).toBe(99);
  });

  test('ties keep the file order, a missing time counts as 0, and a turn without one gets the current time', () => {
    const a = turn(1, { user_message: 'a', created_at: undefined });
    const b = turn(1, { user_message: 'b', created_at: 'not a date' });
    const ordered = renumberTurns([a, b, turn(0)], NOW.toISOString());
    expect(ordered.map((t) => t.user_message)).toEqual(['m0', 'a', 'b']);
    expect(ordered[1].created_at).toBe(NOW.toISOString());
  });

  test('new id, tags, counts and state; the file is left as it was', () => {
    const data = file({
      tags: ['x', 'imported', 'x'],
      turns: [turn(1), turn(0), analysis(1, '2026-01-01T11:00:00.000Z')],
      strategy_specific_state: { cross_dialogue: { session_id: 'old', nested: { session_id: 'old' } }, other: 3 },
      config: { divergenceLevel: 0.4 },
    });
    const before = structuredClone(data);
    const { session, carriesState, needsState } = prepareImportedSession(data, 'new-id', NOW);
    expect(data).toEqual(before);
    expect(session).toMatchObject({
      id: 'new-id',
      createdAt: '2026-01-01T09:00:00.000Z',
      updatedAt: NOW.toISOString(),
      turnCount: 2,
      tags: ['x', 'imported'],
      schemaVersion: 2,
      config: { debateMode: 'balanced' },
      legacy: { config: { divergenceLevel: 0.4 } },
      strategy_specific_state: { cross_dialogue: { session_id: 'new-id', nested: { session_id: 'old' } }, other: 3 },
    });
    expect(session.turns).toHaveLength(3);
    expect([carriesState, needsState]).toEqual([true, false]);
  });

  test.each([
    [
      'restored, needs a state, file has none, service has none',
      { carriesState: false, needsState: true },
      { has_strategy_specific_state: false },
      'read_only',
    ],
    [
      'restored, service rebuilt a state',
      { carriesState: false, needsState: true },
      { has_strategy_specific_state: true },
      'resume',
    ],
    [
      'restored, file carries a state',
      { carriesState: true, needsState: true },
      { has_strategy_specific_state: false },
      'resume',
    ],
    [
      'restored, strategy needs none',
      { carriesState: false, needsState: false },
      { has_strategy_specific_state: false },
      'resume',
    ],
    ['restore failed, file carries a state', { carriesState: true, needsState: true }, null, 'resume'],
    ['restore failed, trilogue without a state', { carriesState: false, needsState: true }, null, 'read_only'],
    ['restore failed, plain cross dialogue', { carriesState: false, needsState: false }, null, 'resume'],
  ] as const)('mode: %s', (_name, facts, reply, mode) => {
    expect(importModeAfterRestore(facts, reply)).toBe(mode);
  });

  test('a new id is never one that is taken', () => {
    const taken = new Set<string>();
    const first = newImportedSessionId((id) => taken.has(id));
    taken.add(first);
    const spy = vi.spyOn(globalThis.crypto, 'randomUUID');
    spy.mockReturnValueOnce(first as `${string}-${string}-${string}-${string}-${string}`);
    const second = newImportedSessionId((id) => taken.has(id));
    expect(second).not.toBe(first);
    spy.mockRestore();
  });
});

describe('texts past their bounds', () => {
  const long = (n: number) => 'x'.repeat(n);
  const withAnswer = (text: string) => turnWithOutput({ model_id: 'a', response_text: text });
  const { title, prompt, answer, other } = IMPORT_TEXT_LIMITS;
  test.each([
    ['a title', (n: number) => ({ title: long(n) }), title, 'fichier.snapshot.title'],
    ['an initial prompt', (n: number) => ({ config: { initialPrompt: long(n) } }), prompt, 'config.initialPrompt'],
    ['a system prompt', (n: number) => ({ config: { systemPrompts: { a: long(n) } } }), prompt, 'systemPrompts.a'],
    ['a user message', (n: number) => ({ turns: [turn(0, { user_message: long(n) })] }), prompt, 'user_message'],
    ['a model answer', (n: number) => ({ turns: [withAnswer(long(n))] }), answer, 'response_text'],
    ['an unknown field', (n: number) => ({ config: { note: long(n) } }), other, 'fichier.snapshot.config.note'],
    ['a state text', (n: number) => ({ strategy_specific_state: { s: { id: long(n) } } }), other, 's.id'],
  ])('%s: accepted at its bound, refused one character past it, naming the field', (_name, make, limit, named) => {
    expect(() => readSnapshotFile(file(make(limit)))).not.toThrow();
    expect(() => readSnapshotFile(file(make(limit + 1)))).toThrow(named);
  });

  test('a 3-million-character field is refused before anything is copied', () => {
    const clone = vi.spyOn(globalThis, 'structuredClone');
    expect(() => prepareImportedSession(file({ config: { extra: long(3_000_000) } }), 'id', NOW)).toThrow(
      'texte trop long',
    );
    expect(clone).not.toHaveBeenCalled();
    clone.mockRestore();
  });

  test('a key past the bound is refused', () => {
    expect(() => readSnapshotFile(file({ config: { [long(other + 1)]: 1 } }))).toThrow(
      'une clé de fichier.snapshot.config',
    );
  });
});

describe('text that is not what the file held', () => {
  const utf8 = (text: string) => new TextEncoder().encode(text);
  /** The file's bytes with `bytes` put where `marker` stands. */
  const bytesWith = (fields: Record<string, unknown>, marker: string, bytes: number[]) => {
    const [before, after] = JSON.stringify(file(fields)).split(marker);
    return new Uint8Array([...utf8(before), ...bytes, ...utf8(after)]);
  };
  test.each([
    ['a byte that starts nothing', { title: 'a@b' }, '@', [0xff], 'fichier.snapshot.title'],
    ['an overlong form', { turns: [turn(0, { user_message: '@' })] }, '@', [0xc0, 0xaf], 'turns[0].user_message'],
    ['an encoded surrogate', { config: { initialPrompt: 'q@' } }, '@', [0xed, 0xa0, 0x80], 'config.initialPrompt'],
    ['a cut sequence in a key', { config: { 'k@': 1 } }, '@', [0xe2, 0x82], 'une clé de fichier.snapshot.config'],
  ])('invalid UTF-8 (%s) is refused, naming the field', (_name, fields, marker, bytes, named) => {
    expect(() => parseSnapshotBytes(bytesWith(fields, marker, bytes))).toThrow(named);
  });

  test.each([
    ['a lone high surrogate in the title', '"title":"a\\ud800b"', 'fichier.snapshot.title'],
    ['a lone low surrogate in a user message', '"turns":[{"user_message":"\\udc00"}]', 'turns[0].user_message'],
    ['a lone surrogate in a key', '"config":{"\\ud800":1}', 'une clé de fichier.snapshot.config'],
  ])('%s is refused, naming the field', (_name, fields, named) => {
    const text = `{"format":"quillastro-session-snapshot","format_version":2,"snapshot":{"strategyId":"cross_dialogue","createdAt":"2026-01-01T00:00:00Z",${fields}}}`;
    const data = parseSnapshotBytes(utf8(text));
    expect(() => readSnapshotFile(data)).toThrow(named);
  });

  test('well-formed text, a surrogate pair and a replacement character included, is read as it was', () => {
    const title = 'Débat 😀 \uFFFD';
    const data = parseSnapshotBytes(utf8(JSON.stringify(file({ title }))));
    expect(readSnapshotFile(data).title).toBe(title);
  });
});

describe('a session of the earlier storage', () => {
  test.each([
    ['without turns', []],
    ['with turns', [turn(0)]],
  ])('strategy "unknown" %s is read back', (_name, turns) => {
    expect(readSnapshotFile(file({ strategyId: 'unknown', turns })).strategyId).toBe('unknown');
  });

  test('another strategy still needs turns, and an unknown strategy name is still refused', () => {
    expect(() => readSnapshotFile(file({ turns: [] }))).toThrow(INCOMPLETE_SNAPSHOT_REFUSAL);
    expect(() => readSnapshotFile(file({ strategyId: 'debate_club' }))).toThrow('snapshot.strategyId');
  });
});
