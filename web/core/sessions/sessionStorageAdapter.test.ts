import { compressToUTF16 } from 'lz-string';
import { loadSessionModules, makeSnapshot, makeTurn, resetStorageAndConsole, settle } from '@state/sessions/testing';
import type { SessionSnapshot } from './types';

beforeEach(resetStorageAndConsole);

function readMap() {
  return JSON.parse(localStorage.getItem('quillastro-session-snapshots')!);
}

/** A snapshot of `count` turns whose JSON text has exactly `chars` characters. */
function snapshotOfLength(id: string, count: number, chars: number): SessionSnapshot {
  const turns = Array.from({ length: count }, (_, i) => makeTurn(i, { text: '' }));
  const snapshot = makeSnapshot(id, turns);
  const per = Math.floor((chars - JSON.stringify(snapshot).length) / count);
  turns.forEach((t) => {
    (t.cycles[0].steps[0].output_payload!.outputs as { response_text: string }[])[0].response_text = 'x'.repeat(per);
  });
  const rest = chars - JSON.stringify(snapshot).length;
  const first = (turns[0].cycles[0].steps[0].output_payload!.outputs as { response_text: string }[])[0];
  first.response_text += 'y'.repeat(rest);
  expect(JSON.stringify(snapshot).length).toBe(chars);
  return snapshot;
}

describe('saving and loading through the database', () => {
  test('10 turns and 2 analyses: meta counts, backend and the loaded form', async () => {
    const m = await loadSessionModules();
    const turns = [
      ...Array.from({ length: 10 }, (_, i) => makeTurn(i)),
      makeTurn(10, { analysis: true }),
      makeTurn(11, { analysis: true }),
    ];
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('s1', turns));

    const meta = m.sessionStorageAdapter.loadAllMetas().s1;
    expect(meta).toMatchObject({
      turnCount: 10,
      turnCountTotal: 10,
      turnsStoredCount: 12,
      storageBackend: 'indexeddb',
      isTruncated: false,
      turnIndexRangeStored: [0, 11],
      compressionUsed: false,
    });
    expect(localStorage.getItem('quillastro-session-snapshots')).toBeNull();

    const loaded = await m.sessionStorageAdapter.loadSnapshot('s1');
    expect(loaded?.turns).toHaveLength(12);
    // Its count of turns leaves the analyses out, as when it was saved.
    expect(loaded).toMatchObject({ turnCount: 10, tokens_per_model: {}, cost_per_model: {}, latency_per_model: {} });
  });

  test('per-model maps, pin and tags come back; a record of an earlier version without them gives empty maps', async () => {
    const m = await loadSessionModules();
    const maps = { tokens_per_model: { a: 3 }, cost_per_model: { a: 0.5 }, latency_per_model: { a: 9 } };
    await m.sessionStorageAdapter.saveSnapshot(
      makeSnapshot('kept', [makeTurn(0)], { ...maps, is_pinned: true, tags: ['imported'] }),
    );
    const kept = await m.sessionStorageAdapter.loadSnapshot('kept');
    expect(kept).toMatchObject({ is_pinned: true, tags: ['imported'] });
    expect([kept?.tokens_per_model, kept?.cost_per_model, kept?.latency_per_model]).toEqual(Object.values(maps));

    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('old', [makeTurn(0)]));
    await m.sessionStorageAdapter.savePayloadToIndexedDB('old', { turns: [makeTurn(0)], config: {} });
    const old = await m.sessionStorageAdapter.loadSnapshot('old');
    expect([old?.tokens_per_model, old?.cost_per_model, old?.tags]).toEqual([{}, {}, undefined]);
  });

  test('stored turn indexes 0, 1, 3 mark the meta truncated with range [0, 3]', async () => {
    const m = await loadSessionModules();
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('g', [makeTurn(0), makeTurn(1), makeTurn(3)]));
    expect(m.sessionStorageAdapter.loadAllMetas().g).toMatchObject({ isTruncated: true, turnIndexRangeStored: [0, 3] });
  });

  test('an id without meta and without map entry loads as null', async () => {
    const m = await loadSessionModules();
    await expect(m.sessionStorageAdapter.loadSnapshot('nope')).resolves.toBeNull();
  });

  test('delete removes meta, payload and map entry', async () => {
    const m = await loadSessionModules();
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('d', [makeTurn(0)]));
    await m.sessionStorageAdapter.deleteSession('d');
    expect(m.sessionStorageAdapter.loadAllMetas()).toEqual({});
    await expect(m.sessionStorageAdapter.loadPayloadFromIndexedDB('d')).resolves.toBeNull();
  });
});

describe('local-storage fallback when the database is unavailable', () => {
  test.each([
    { chars: 4_499_999, backend: 'localstorage', stored: 60, truncated: false },
    { chars: 4_500_000, backend: 'localstorage-truncated', stored: 50, truncated: true },
  ])('a snapshot of $chars characters is stored as $backend', async ({ chars, backend, stored, truncated }) => {
    const m = await loadSessionModules({ withDatabase: false });
    // Room for the whole copy: jsdom's own quota is 5,000,000 characters.
    await m.sessionStorageAdapter.saveSnapshot(snapshotOfLength('big', 60, chars));

    const meta = m.sessionStorageAdapter.loadAllMetas().big;
    expect(meta.storageBackend).toBe(backend);
    expect(meta.isTruncated).toBe(truncated);
    expect(meta.turnCount).toBe(60);
    expect(meta.turnsStoredCount).toBe(stored);
    expect(meta.turnIndexRangeStored).toEqual([60 - stored, 59]);
    const copy = readMap().state.sessions.big;
    expect(copy.turns).toHaveLength(stored);
    expect(copy.turns[0].turn_index).toBe(60 - stored);
    if (truncated) {
      expect(copy.turnCount).toBe(50);
      expect(console.warn).toHaveBeenCalledWith(
        '[SessionStorageAdapter] Snapshot too large for full localStorage, truncation required',
      );
    }
  });

  test('a compressed map gets the whole copy added and is written back as plain JSON', async () => {
    const existing = { state: { sessions: { old: makeSnapshot('old', []) } }, version: 1 };
    localStorage.setItem('quillastro-session-snapshots', compressToUTF16(JSON.stringify(existing)));
    const m = await loadSessionModules({ withDatabase: false });
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('new', [makeTurn(0)]));

    const raw = localStorage.getItem('quillastro-session-snapshots')!;
    expect(raw.startsWith('{')).toBe(true);
    expect(Object.keys(JSON.parse(raw).state.sessions).sort()).toEqual(['new', 'old']);
    expect((await m.sessionStorageAdapter.loadSnapshot('new'))?.turns).toHaveLength(1);
  });

  test('the save fails only when even the truncated copy cannot be stored', async () => {
    const m = await loadSessionModules({ withDatabase: false });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await expect(m.sessionStorageAdapter.saveSnapshot(makeSnapshot('x', [makeTurn(0)]))).rejects.toThrow();
  });
});

describe('listing, patching and legacy reads', () => {
  test('with no metas, three map entries list as legacy entries, newest first', async () => {
    const sessions = Object.fromEntries(
      ['a', 'b', 'c'].map((id, i) => [
        id,
        makeSnapshot(id, [makeTurn(0)], { updatedAt: `2025-01-0${i + 1}T00:00:00.000Z` }),
      ]),
    );
    localStorage.setItem('quillastro-session-snapshots', JSON.stringify({ state: { sessions }, version: 1 }));
    localStorage.setItem('quillastro-session-metas', '{}');
    const m = await loadSessionModules();
    const list = m.sessionStorageAdapter.listSessions();
    expect(list.map((s) => s.id)).toEqual(['c', 'b', 'a']);
    expect(list.every((s) => s.storageBackend === 'localstorage-legacy')).toBe(true);
  });

  test('updateMeta patches the meta and a compressed map entry, keeping the map compressed', async () => {
    const m = await loadSessionModules();
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('p', [makeTurn(0)]));
    const map = { state: { sessions: { p: makeSnapshot('p', []) } }, version: 1 };
    localStorage.setItem('quillastro-session-snapshots', compressToUTF16(JSON.stringify(map)));

    expect(m.sessionStorageAdapter.updateMeta('p', { title: 'Renamed' })).toBe(true);
    expect(m.sessionStorageAdapter.loadAllMetas().p.title).toBe('Renamed');
    const raw = localStorage.getItem('quillastro-session-snapshots')!;
    expect(raw.startsWith('{')).toBe(false);
    expect(m.sessionStorageAdapter.loadSnapshotLegacy('p')?.title).toBe('Renamed');
    expect(m.sessionStorageAdapter.updateMeta('ghost', { title: 'x' })).toBe(false);
  });

  test('a legacy snapshot with a divergence level is migrated on load and written back', async () => {
    const snap = makeSnapshot('l', [makeTurn(0)], { config: { divergenceLevel: 0.8 } });
    localStorage.setItem(
      'quillastro-session-snapshots',
      JSON.stringify({ state: { sessions: { l: snap } }, version: 1 }),
    );
    const m = await loadSessionModules();
    const loaded = await m.sessionStorageAdapter.loadSnapshot('l');
    expect(loaded?.config.debateMode).toBe('critical');
    expect(readMap().state.sessions.l.config).toEqual({ divergenceLevel: 0.8, debateMode: 'critical' });
  });
});

describe('unreadable stored values are never destroyed', () => {
  test('a map that does not parse is left in place by a load and by a delete', async () => {
    localStorage.setItem('quillastro-session-snapshots', '{"state": {"sessions": {"a": ');
    const m = await loadSessionModules();
    expect(m.sessionStorageAdapter.loadSnapshotLegacy('a')).toBeNull();
    await m.sessionStorageAdapter.deleteSession('a');
    expect(localStorage.getItem('quillastro-session-snapshots')).toBe('{"state": {"sessions": {"a": ');
  });

  test('a metas value that does not parse is kept aside before the next meta is written', async () => {
    localStorage.setItem('quillastro-session-metas', '{"a": {"id": "a"');
    const m = await loadSessionModules();
    expect(m.sessionStorageAdapter.loadAllMetas()).toEqual({});
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('n', [makeTurn(0)]));
    expect(Object.keys(m.sessionStorageAdapter.loadAllMetas())).toEqual(['n']);
    expect(localStorage.getItem('quillastro-session-metas-unreadable')).toBe('{"a": {"id": "a"');
  });

  test('one malformed entry does not hide the other sessions', async () => {
    const sessions = { a: makeSnapshot('a', []), broken: null, b: makeSnapshot('b', []) };
    localStorage.setItem('quillastro-session-snapshots', JSON.stringify({ state: { sessions }, version: 1 }));
    localStorage.setItem('quillastro-session-metas', JSON.stringify({ junk: 'x' }));
    const m = await loadSessionModules();
    expect(
      m.sessionStorageAdapter
        .listSessions()
        .map((s) => s.id)
        .sort(),
    ).toEqual(['a', 'b']);
  });
});

describe('migrateDivergenceToDebateMode', () => {
  test.each([
    [0.11, 'constructive'],
    [0.1, 'convergent'],
    [1.4, 'refutative'],
    [null, 'balanced'],
    [0.5, 'balanced'],
    [0.7, 'critical'],
    [-3, 'convergent'],
  ])('divergence %s gives %s', async (level, mode) => {
    const { migrateDivergenceToDebateMode } = await import('./sessionStorageAdapter');
    const snap = makeSnapshot('m', [], { config: { divergenceLevel: level } });
    const out = migrateDivergenceToDebateMode(snap);
    expect(out.config).toEqual({ divergenceLevel: level, debateMode: mode });
    expect(out.updatedAt).not.toBe(snap.updatedAt);
  });

  test('a snapshot that has a debate mode, or no config, comes back unchanged', async () => {
    const { migrateDivergenceToDebateMode } = await import('./sessionStorageAdapter');
    const withMode = makeSnapshot('m', [], { config: { divergenceLevel: 0.9, debateMode: 'balanced' } });
    expect(migrateDivergenceToDebateMode(withMode)).toBe(withMode);
    const noConfig = { ...withMode, config: undefined } as unknown as SessionSnapshot;
    expect(migrateDivergenceToDebateMode(noConfig)).toBe(noConfig);
  });
});

describe('storage usage', () => {
  test.each([
    [0, '0 B'],
    [1023, '1023.0 B'],
    [1536, '1.5 KB'],
    [1048576, '1.0 MB'],
  ])('formatBytes(%i) is %s', async (n, text) => {
    const { formatBytes } = await import('./storageUsage');
    expect(formatBytes(n)).toBe(text);
  });

  test('cached for 30 s unless forced; the quota is fixed and the figures bounded', async () => {
    const m = await loadSessionModules();
    vi.useFakeTimers();
    try {
      localStorage.clear();
      localStorage.setItem('k', 'v'.repeat(9));
      const first = await m.getStorageUsage();
      expect(first.localStorage).toEqual({
        usage: 20,
        quota: 4_500_000,
        percentage: (20 / 4_500_000) * 100,
        available: 4_499_980,
      });
      expect(first.total).toBeNull();
      localStorage.setItem('big', 'z'.repeat(2_500_000 - 3));
      expect((await m.getStorageUsage()).localStorage.usage).toBe(20);
      vi.advanceTimersByTime(30_000);
      const later = await m.getStorageUsage();
      expect(later.localStorage.usage).toBe(5_000_020);
      expect(later.localStorage).toMatchObject({ percentage: 100, available: 0 });
      localStorage.removeItem('big');
      expect((await m.getStorageUsage(true)).localStorage.usage).toBe(20);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('a delete wins over a save that started before it', () => {
  // The delete lands at different points of the save: before it opens the database,
  // while the payload is being written, and once the payload is written.
  test.each([0, 1, 3])('delete after %i turns of the event loop', async (ticks) => {
    const m = await loadSessionModules();
    await m.sessionStorageAdapter.initDB();
    const saving = m.sessionStorageAdapter.saveSnapshot(makeSnapshot('s', [makeTurn(0), makeTurn(1)]));
    for (let i = 0; i < ticks; i += 1) await new Promise((r) => setTimeout(r, 0));
    const deleting = m.sessionStorageAdapter.deleteSession('s');
    await Promise.all([saving, deleting]);

    expect(m.sessionStorageAdapter.listSessions()).toEqual([]);
    await expect(m.sessionStorageAdapter.loadPayloadFromIndexedDB('s')).resolves.toBeNull();
    await expect(m.sessionStorageAdapter.loadSnapshot('s')).resolves.toBeNull();
  });

  test('through the session store: the deleted session is not listed again with its turns', async () => {
    const m = await loadSessionModules();
    const store = m.useSessionStore.getState();
    const saving = store.saveSession(makeSnapshot('s', [makeTurn(0)]));
    store.deleteSession('s');
    await saving.catch(() => undefined);
    await settle();
    expect(m.useSessionStore.getState().getAllSessions()).toEqual([]);
    expect((await m.loadSessionUnifiedAsync('s')).success).toBe(false);
  });

  test('a save asked for after the delete is kept', async () => {
    const m = await loadSessionModules();
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('s', [makeTurn(0)]));
    const deleting = m.sessionStorageAdapter.deleteSession('s');
    const saving = m.sessionStorageAdapter.saveSnapshot(makeSnapshot('s', [makeTurn(0), makeTurn(1)]));
    await Promise.all([deleting, saving]);
    expect((await m.sessionStorageAdapter.loadSnapshot('s'))?.turns).toHaveLength(2);
    expect(m.sessionStorageAdapter.listSessions().map((s) => s.id)).toEqual(['s']);
  });
});

describe('sessions stay openable when their index entry is lost', () => {
  test('after an unreadable index was set aside, a session whose payload is in the database loads', async () => {
    let m = await loadSessionModules();
    await m.useSessionStore.getState().saveSession(makeSnapshot('kept', [makeTurn(0), makeTurn(1)], { title: 'Kept' }));
    localStorage.setItem('quillastro-session-metas', '{"kept": {"id": "kept"');
    // A fresh start over the same database: the next save sets the index aside.
    const database = globalThis.indexedDB;
    m = await loadSessionModules();
    globalThis.indexedDB = database;
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('new', [makeTurn(0)]));
    expect(Object.keys(m.sessionStorageAdapter.loadAllMetas())).toEqual(['new']);

    const listed = m.useSessionStore
      .getState()
      .getAllSessions()
      .map((s) => s.id);
    expect(listed).toContain('kept');
    const sync = m.loadSessionUnified('kept');
    expect(sync.error).toContain('meta-only');
    const loaded = await m.loadSessionUnifiedAsync('kept');
    expect(loaded).toMatchObject({ success: true, strategyId: 'cross_dialogue_adaptive' });
    expect(loaded.turns).toHaveLength(2);
    expect(loaded.snapshot).toMatchObject({ title: 'Kept', turnCount: 2 });
  });

  test('the set-aside index gives the entry of a session where that entry can still be read', async () => {
    const m = await loadSessionModules();
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('a', [makeTurn(0)], { title: 'Alpha', cost_total: 1.5 }));
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('b', [makeTurn(0)]));
    const metas = localStorage.getItem('quillastro-session-metas')!;
    // Spoil the entry of "b" only; "a" stays readable inside the broken text.
    localStorage.setItem('quillastro-session-metas-unreadable', metas.replace('"b":{', '"b":{{'));
    localStorage.setItem('quillastro-session-metas', '{}');
    const loaded = await m.sessionStorageAdapter.loadSnapshot('a');
    expect(loaded).toMatchObject({ title: 'Alpha', cost_total: 1.5 });
    expect(loaded?.turns).toHaveLength(1);
    expect((await m.sessionStorageAdapter.loadSnapshot('b'))?.turns).toHaveLength(1);
  });

  test.each([
    ['{"x":{"id":"x","t":"a \\"}{\\" b"},"y":1', 'x', { id: 'x', t: 'a "}{" b' }],
    ['{"x": {"id": "y"}, "y" : {"id": "y"} ,"z":', 'y', { id: 'y' }],
    ['{"x":{"id":"x"', 'x', null],
  ])('salvageEntry(%s, %s)', async (raw, id, entry) => {
    const { salvageEntry } = await import('./sessionStorageAdapter');
    expect(salvageEntry(raw, id)).toEqual(entry);
  });
});

describe('a database connection closed by the browser is opened again', () => {
  test.each([
    ['with its close event', true],
    ['without an event (the next transaction fails)', false],
  ])('closed %s: later saves and loads use the database', async (_name, withEvent) => {
    const m = await loadSessionModules();
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('before', [makeTurn(0)]));
    const db = m.sessionStorageAdapter.db!;
    db.close();
    if (withEvent) db.onclose?.call(db, new Event('close'));

    await expect(m.sessionStorageAdapter.loadSnapshot('before')).resolves.toMatchObject({ turns: [expect.anything()] });
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('after', [makeTurn(0), makeTurn(1)]));
    expect(m.sessionStorageAdapter.loadAllMetas().after.storageBackend).toBe('indexeddb');
    expect(localStorage.getItem('quillastro-session-snapshots')).toBeNull();
    expect((await m.sessionStorageAdapter.loadSnapshot('after'))?.turns).toHaveLength(2);
    expect(m.sessionStorageAdapter.db).not.toBe(db);
  });
});
