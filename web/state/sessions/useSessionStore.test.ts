import { compressToUTF16, decompressFromUTF16 } from 'lz-string';
import { loadSessionModules, makeSnapshot, makeTurn, quotaError, settle, resetStorageAndConsole } from './testing';

const MAP_KEY = 'quillastro-session-snapshots';
const ENTRY_PREFIX = 'quillastro-session-entry:';

beforeEach(resetStorageAndConsole);

function decoded(raw: string) {
  return JSON.parse(raw.startsWith('{') ? raw : decompressFromUTF16(raw));
}

function storedMap() {
  return decoded(localStorage.getItem(MAP_KEY)!);
}

function storedEntry(id: string) {
  return decoded(localStorage.getItem(ENTRY_PREFIX + id)!);
}

describe('the persisted map', () => {
  test.each([
    {
      name: 'compressed value',
      stored: () => compressToUTF16(JSON.stringify({ state: { sessions: { a: makeSnapshot('a', []) } }, version: 1 })),
      ids: ['a'],
    },
    {
      name: 'plain JSON value',
      stored: () => JSON.stringify({ state: { sessions: { a: makeSnapshot('a', []) } }, version: 1 }),
      ids: ['a'],
    },
    { name: 'value whose decompression gives nothing', stored: () => 'xyz', ids: [] },
  ])('a $name is read back', async ({ stored, ids }) => {
    localStorage.setItem(MAP_KEY, stored());
    const m = await loadSessionModules();
    expect(Object.keys(m.useSessionStore.getState().sessions)).toEqual(ids);
  });

  test('a save writes its own compressed meta-only entry and the payload to the database', async () => {
    const m = await loadSessionModules();
    await m.useSessionStore.getState().saveSession(makeSnapshot('s', [makeTurn(0), makeTurn(1)]));

    expect(localStorage.getItem(ENTRY_PREFIX + 's')!.startsWith('{')).toBe(false);
    const entry = storedEntry('s');
    expect(entry.turns).toEqual([]);
    expect(entry.config.selectedModels).toEqual(['gpt-4o', 'claude-sonnet-4-6']);
    // The one value that earlier versions kept for the whole map is not rewritten.
    expect(localStorage.getItem(MAP_KEY)).toBeNull();
    expect((await m.sessionStorageAdapter.loadSnapshot('s'))?.turns).toHaveLength(2);
    const reopened = await loadSessionModules();
    expect(Object.keys(reopened.useSessionStore.getState().sessions)).toEqual(['s']);
  });

  test('a stored value of another version is taken over and written back under version 1', async () => {
    localStorage.setItem(MAP_KEY, JSON.stringify({ state: { sessions: { a: makeSnapshot('a', []) } }, version: 0 }));
    const m = await loadSessionModules();
    expect(Object.keys(m.useSessionStore.getState().sessions)).toEqual(['a']);
    expect(storedMap()).toMatchObject({ version: 1, state: { sessions: { a: { id: 'a' } } } });
  });

  test('when writing back another version hits the quota, only the 10 newest entries stay', async () => {
    const sessions = Object.fromEntries(
      Array.from({ length: 14 }, (_, i) => [
        `s${i}`,
        makeSnapshot(`s${i}`, [], { updatedAt: new Date(Date.UTC(2025, 0, i + 1)).toISOString() }),
      ]),
    );
    localStorage.setItem(MAP_KEY, JSON.stringify({ state: { sessions }, version: 0 }));
    const realSetItem = Storage.prototype.setItem;
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
      this: Storage,
      key: string,
      value: string,
    ) {
      if (key === MAP_KEY && spy.mock.calls.filter(([k]) => k === MAP_KEY).length === 1) throw quotaError();
      realSetItem.call(this, key, value);
    });
    const m = await loadSessionModules();
    const kept = Object.keys(JSON.parse(localStorage.getItem(MAP_KEY)!).state.sessions);
    expect(kept.sort()).toEqual(['s10', 's11', 's12', 's13', 's4', 's5', 's6', 's7', 's8', 's9']);
    expect(JSON.parse(localStorage.getItem(MAP_KEY)!).version).toBe(0);
    expect(m.useSessionStore.getState().getSessionCount()).toBe(14);
  });

  test('when that clean-up fails too, the stored value and its fallback copies stay as they were', async () => {
    const whole = makeSnapshot('only-here', [makeTurn(0), makeTurn(1)]);
    const sessions = Object.fromEntries(
      Array.from({ length: 12 }, (_, i) => [
        `s${i}`,
        makeSnapshot(`s${i}`, [], { updatedAt: new Date(Date.UTC(2025, 0, i + 1)).toISOString() }),
      ]),
    );
    const stored = JSON.stringify({ state: { sessions: { ...sessions, 'only-here': whole } }, version: 0 });
    localStorage.setItem(MAP_KEY, stored);
    const realSetItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === MAP_KEY) throw quotaError();
      realSetItem.call(this, key, value);
    });
    const m = await loadSessionModules();
    expect(localStorage.getItem(MAP_KEY)).toBe(stored);
    expect(console.error).toHaveBeenCalledWith(
      expect.stringContaining('Cleanup after quota failed'),
      expect.anything(),
    );
    vi.mocked(Storage.prototype.setItem).mockRestore();
    expect(m.sessionStorageAdapter.loadSnapshotLegacy('only-here')?.turns).toHaveLength(2);
  });
});

describe('sessions, index stubs and renames', () => {
  test('getSessionCount counts the map only, getAllSessions also the index', async () => {
    const m = await loadSessionModules();
    await m.sessionStorageAdapter.saveSnapshot(
      makeSnapshot('indexOnly', [makeTurn(0)], { updatedAt: '2025-02-01T00:00:00.000Z' }),
    );
    await m.useSessionStore
      .getState()
      .saveSession(makeSnapshot('both', [makeTurn(0)], { updatedAt: '2025-03-01T00:00:00.000Z' }));

    const store = m.useSessionStore.getState();
    expect(store.getSessionCount()).toBe(1);
    expect(store.getAllSessions().map((s) => s.id)).toEqual(['both', 'indexOnly']);
    expect(store.getSession('indexOnly')).toMatchObject({
      id: 'indexOnly',
      turns: [],
      config: {},
      tokens_per_model: {},
    });
    expect(store.getSession('missing')).toBeUndefined();
  });

  test('a save is listed at once, before the index has it', async () => {
    const m = await loadSessionModules();
    await m.useSessionStore.getState().saveSession(makeSnapshot('s', [makeTurn(0)]));
    const saving = m.useSessionStore.getState().saveSession(makeSnapshot('s', [makeTurn(0), makeTurn(1)]));
    expect(m.sessionStorageAdapter.listSessions()[0].turnCount).toBe(1);
    expect(m.useSessionStore.getState().getAllSessions()[0].turnCount).toBe(2);
    await saving;
    expect(m.useSessionStore.getState().getAllSessions()[0].turnCount).toBe(2);
  });

  test('a blank rename gives the untitled text; a memory-only rename is kept in memory', async () => {
    const m = await loadSessionModules();
    const { i18n } = await import('@i18n');
    await i18n.changeLanguage('en-US');
    await m.useSessionStore.getState().saveSession(makeSnapshot('r', [makeTurn(0)]));

    m.useSessionStore.getState().renameSession('r', '   ');
    expect(m.sessionStorageAdapter.loadAllMetas().r.title).toBe('Session without title');
    expect(m.useSessionStore.getState().sessions.r.title).toBe('Session without title');

    m.useSessionStore.setState((s) => ({ sessions: { ...s.sessions, mem: makeSnapshot('mem', []) } }));
    localStorage.removeItem(MAP_KEY);
    m.useSessionStore.getState().renameSession('mem', ' New ');
    expect(console.warn).toHaveBeenCalledWith('[SessionStore] renameSession: no persisted meta found for', 'mem');
    expect(m.useSessionStore.getState().sessions.mem.title).toBe('New');
  });

  test('a delete removes the session from the map, index, database, orchestration store and mini-cache', async () => {
    const m = await loadSessionModules();
    await m.useSessionStore.getState().saveSession(makeSnapshot('d', [makeTurn(0)]));
    m.useOrchestrationStore.getState().saveSessionTurns('d', [makeTurn(0)]);

    m.useSessionStore.getState().deleteSession('d');
    await settle();
    expect(m.useSessionStore.getState().getAllSessions()).toEqual([]);
    expect(m.useOrchestrationStore.getState().persistedTurnsBySession).toEqual({});
    expect(m.getTurnsFromMiniCache('d')).toEqual([]);
    await expect(m.sessionStorageAdapter.loadPayloadFromIndexedDB('d')).resolves.toBeNull();
  });

  test('orphaned turn lists are removed and counted', async () => {
    const m = await loadSessionModules();
    await m.useSessionStore.getState().saveSession(makeSnapshot('kept', [makeTurn(0)]));
    m.useOrchestrationStore.getState().saveSessionTurns('kept', [makeTurn(0)]);
    m.useOrchestrationStore.getState().saveSessionTurns('gone', [makeTurn(0)]);
    await expect(m.cleanupOrphanedTurns()).resolves.toBe(1);
    expect(Object.keys(m.useOrchestrationStore.getState().persistedTurnsBySession)).toEqual(['kept']);
  });
});

describe('a save is reported as it happened', () => {
  test('a save that reached no storage rejects', async () => {
    const m = await loadSessionModules({ withDatabase: false });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw quotaError();
    });
    await expect(m.useSessionStore.getState().saveSession(makeSnapshot('lost', [makeTurn(0)]))).rejects.toThrow();
  });

  test('a save whose map write failed but whose payload reached the database resolves', async () => {
    const m = await loadSessionModules();
    const realSetItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.startsWith(ENTRY_PREFIX)) throw quotaError();
      realSetItem.call(this, key, value);
    });
    await expect(m.useSessionStore.getState().saveSession(makeSnapshot('ok', [makeTurn(0)]))).resolves.toBeUndefined();
    expect((await m.sessionStorageAdapter.loadSnapshot('ok'))?.turns).toHaveLength(1);
  });

  test('a non-quota write error of the map falls back to plain JSON', async () => {
    const m = await loadSessionModules();
    const realSetItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.startsWith(ENTRY_PREFIX) && !value.startsWith('{')) throw new Error('refused');
      realSetItem.call(this, key, value);
    });
    await m.useSessionStore.getState().saveSession(makeSnapshot('plain', [makeTurn(0)]));
    expect(localStorage.getItem(ENTRY_PREFIX + 'plain')!.startsWith('{')).toBe(true);
  });
});

describe('fallback copies in the shared map', () => {
  test('a copy kept because the database failed survives the store’s next write', async () => {
    const m = await loadSessionModules();
    const dbWrite = vi
      .spyOn(m.sessionStorageAdapter, 'savePayloadToIndexedDB')
      .mockRejectedValueOnce(new Error('db down'));
    await m.useSessionStore.getState().saveSession(makeSnapshot('a', [makeTurn(0), makeTurn(1)]));
    expect(m.sessionStorageAdapter.loadAllMetas().a.storageBackend).toBe('localstorage');

    await m.useSessionStore.getState().saveSession(makeSnapshot('b', [makeTurn(0)]));
    m.useSessionStore.getState().renameSession('b', 'B');
    expect(storedMap().state.sessions.a.turns).toHaveLength(2);
    expect((await m.sessionStorageAdapter.loadSnapshot('a'))?.turns).toHaveLength(2);

    // Once the database holds the session again, the copy is no longer kept.
    dbWrite.mockRestore();
    await m.useSessionStore.getState().saveSession(makeSnapshot('a', [makeTurn(0), makeTurn(1), makeTurn(2)]));
    m.useSessionStore.getState().renameSession('b', 'B2');
    expect(storedMap().state.sessions.a).toBeUndefined();
    expect((await m.sessionStorageAdapter.loadSnapshot('a'))?.turns).toHaveLength(3);
  });

  test('a copy with analyses and no turns survives the store’s next write too', async () => {
    const m = await loadSessionModules({ withDatabase: false });
    const analysis = { model_id: 'm', synthesis_text: 't', timestamp: '', turn_index: 0 };
    await m.useSessionStore.getState().saveSession(makeSnapshot('an', [], { syntheses: [analysis] }));
    await m.useSessionStore.getState().saveSession(makeSnapshot('b', [makeTurn(0)]));
    const loaded = await m.loadSessionUnifiedAsync('an');
    expect(loaded).toMatchObject({ success: true, turns: [] });
    expect(loaded.snapshot?.syntheses).toEqual([analysis]);
  });

  test('a stored value that could not be read at start-up is kept aside by the first write', async () => {
    localStorage.setItem(MAP_KEY, 'xyz');
    const m = await loadSessionModules();
    await m.useSessionStore.getState().saveSession(makeSnapshot('n', [makeTurn(0)]));
    expect(localStorage.getItem(`${MAP_KEY}-unreadable`)).toBe('xyz');
    expect(localStorage.getItem(MAP_KEY)).toBeNull();
    const reopened = await loadSessionModules();
    expect(Object.keys(reopened.useSessionStore.getState().sessions)).toEqual(['n']);
  });
});

describe('quota error on the map write', () => {
  test('25 sessions: the 5 oldest are cleared, but those safe in the database are kept', async () => {
    const m = await loadSessionModules();
    const localOnly = new Set(['s0', 's2', 's4', 's10']);
    const dbWrite = vi.spyOn(m.sessionStorageAdapter, 'savePayloadToIndexedDB');
    const realDbWrite = dbWrite.getMockImplementation();
    expect(realDbWrite).toBeUndefined();
    dbWrite.mockImplementation(async (id, payload) => {
      if (localOnly.has(id)) throw new Error('db down');
      return m.SessionStorageAdapter.prototype.savePayloadToIndexedDB.call(m.sessionStorageAdapter, id, payload);
    });
    vi.useFakeTimers({ toFake: ['Date'] });
    for (let i = 0; i < 25; i += 1) {
      vi.setSystemTime(Date.UTC(2025, 0, 1, 0, i));
      const snap = makeSnapshot(`s${i}`, [makeTurn(0)], {
        updatedAt: new Date(Date.UTC(2025, 0, 1, 0, i)).toISOString(),
      });
      await m.useSessionStore.getState().saveSession(snap);
      m.useOrchestrationStore.getState().saveSessionTurns(`s${i}`, [makeTurn(0)]);
    }
    vi.setSystemTime(Date.UTC(2025, 0, 2));

    const realSetItem = Storage.prototype.setItem;
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
      this: Storage,
      key: string,
      value: string,
    ) {
      const isEntry = (k: string) => k.startsWith(ENTRY_PREFIX);
      if (isEntry(key) && setItem.mock.calls.filter(([k]) => isEntry(k)).length === 1) throw quotaError();
      realSetItem.call(this, key, value);
    });
    await m.useSessionStore
      .getState()
      .saveSession(makeSnapshot('s24', [makeTurn(0), makeTurn(1)], { updatedAt: '2025-01-02T00:00:00.000Z' }));
    vi.useRealTimers();
    await settle();

    const listed = m.useSessionStore
      .getState()
      .getAllSessions()
      .map((s) => s.id);
    for (const id of ['s0', 's2', 's4']) {
      expect(listed).not.toContain(id);
      expect(m.sessionStorageAdapter.loadSnapshotLegacy(id)).toBeNull();
      expect(m.useOrchestrationStore.getState().persistedTurnsBySession[id]).toBeUndefined();
    }
    for (const id of ['s1', 's3']) {
      expect(listed).toContain(id);
      expect(m.useSessionStore.getState().sessions[id]).toBeUndefined();
      expect((await m.sessionStorageAdapter.loadSnapshot(id))?.turns).toHaveLength(1);
      expect(m.useOrchestrationStore.getState().persistedTurnsBySession[id]).toHaveLength(1);
    }
    expect(listed).toHaveLength(22);
    expect(m.useSessionStore.getState().getSessionCount()).toBe(20);
    expect((await m.sessionStorageAdapter.loadSnapshot('s24'))?.turns).toHaveLength(2);
    expect(console.warn).toHaveBeenCalledWith('[SessionStore] 3 old sessions deleted, 22 sessions kept');
  });
});

describe('loaders and the checked save', () => {
  test('an index-only session: the sync loader says meta-only, the async loader reads the database', async () => {
    const m = await loadSessionModules();
    await m.useSessionStore.getState().saveSession(makeSnapshot('x', [makeTurn(0), makeTurn(1)]));
    const sync = m.loadSessionUnified('x');
    expect(sync.success).toBe(false);
    expect(sync.error).toContain('meta-only');

    const loaded = await m.loadSessionUnifiedAsync('x');
    expect(loaded).toMatchObject({ success: true, sessionId: 'x', strategyId: 'cross_dialogue_adaptive' });
    expect(loaded.turns).toHaveLength(2);
    expect(m.useOrchestrationStore.getState().turns).toHaveLength(2);
    expect(m.useOrchestrationStore.getState().persistedTurnsBySession.x).toHaveLength(2);
  });

  test('a session with analyses and no turns loads without touching the orchestration store', async () => {
    const m = await loadSessionModules();
    const analysis = { model_id: 'm', synthesis_text: 't', timestamp: '', turn_index: 0 };
    await m.useSessionStore.getState().saveSession(makeSnapshot('an', [], { syntheses: [analysis] }));
    const loaded = await m.loadSessionUnifiedAsync('an');
    expect(loaded).toMatchObject({ success: true, turns: [] });
    expect(loaded.snapshot?.syntheses).toEqual([analysis]);
    expect(m.useOrchestrationStore.getState().persistedTurnsBySession).toEqual({});
  });

  test('unknown ids and legacy sessions without turns fail with their texts', async () => {
    const m = await loadSessionModules();
    expect(m.loadSessionUnified('none').error).toBe('Session none not found');
    expect((await m.loadSessionUnifiedAsync('none')).error).toBe('Session none not found in IndexedDB');
    m.useMetricsStore.setState({ sessions: [{ sessionId: 'leg', strategyId: 'cross_dialogue' } as never] });
    expect(m.loadSessionUnified('leg').error).toContain('Session must be migrated');
    m.useOrchestrationStore.getState().saveSessionTurns('leg', [makeTurn(0)]);
    expect(m.loadSessionUnified('leg')).toMatchObject({ success: true, strategyId: 'cross_dialogue' });
  });

  test('the checked save fails when only the last 50 of 80 turns could be stored', async () => {
    const m = await loadSessionModules({ withDatabase: false });
    const turns = Array.from({ length: 80 }, (_, i) => makeTurn(i, { text: 'w'.repeat(57_000) }));
    await expect(m.saveSessionAndVerify('big', makeSnapshot('big', turns))).rejects.toThrow(
      'Sauvegarde incomplète : 50 tours persistés au lieu de 80',
    );
  });

  test('the checked save puts the turns into the orchestration and view stores', async () => {
    const m = await loadSessionModules();
    const { useCrossDialogueAdaptiveStore } = await import('@state/views/crossDialogueStores');
    const turns = [makeTurn(0), makeTurn(1)];
    await m.saveSessionAndVerify('v', makeSnapshot('v', turns));
    expect(m.useOrchestrationStore.getState().persistedTurnsBySession.v).toEqual(turns);
    expect(useCrossDialogueAdaptiveStore.getState().turns).toEqual(turns);
  });
});

describe('recalculateSnapshotMetrics', () => {
  test('an analysis whose debate turn is gone keeps its cost but leaves the list', async () => {
    const { recalculateSnapshotMetrics } = await loadSessionModules();
    const turns = [makeTurn(0, { cost: 0.02 }), makeTurn(1, { model: 'claude-sonnet-4-6', cost: 0.03 })];
    const snap = makeSnapshot('r', turns, {
      tokens_total: 999,
      syntheses: [
        {
          model_id: '',
          synthesis_text: 'a',
          timestamp: '',
          turn_index: 7,
          tokens_in: 10,
          tokens_out: 5,
          cost_eur: 0.5,
        },
      ],
    });
    const out = recalculateSnapshotMetrics(snap);
    expect(out).toMatchObject({
      turnCount: 2,
      tokens_in: 210,
      tokens_out: 105,
      tokens_total: 315,
      latency_total: 2000,
      tokens_per_model: { 'gpt-4o': 150, 'claude-sonnet-4-6': 150, unknown: 15 },
      syntheses: [],
    });
    expect(out.cost_total).toBeCloseTo(0.55);
    expect(out.cost_per_model.unknown).toBe(0.5);
    expect(out.title).toBe(snap.title);
  });
});
