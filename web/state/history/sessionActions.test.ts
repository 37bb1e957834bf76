import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Turn } from '@core/service/types';
import { loadSessionModules, makeSnapshot, makeTurn, quotaError, settle } from '@state/sessions/testing';

// Each test loads the stores afresh (or renders the panel), which takes seconds on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

vi.mock('@core/service/sessions', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@core/service/sessions')>()),
  restoreSession: vi.fn(),
  restoreEncodedSession: vi.fn(),
}));

async function load(withDatabase = true) {
  localStorage.clear();
  sessionStorage.clear();
  vi.restoreAllMocks();
  for (const level of ['warn', 'error', 'info', 'debug'] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
  const sessions = await loadSessionModules({ withDatabase });
  const actions = await import('./sessionActions');
  const exports = await import('./sessionExports');
  const views = await import('@state/views/crossDialogueStores');
  const alternating = await import('@state/views/alternatingStores');
  const service = await import('@core/service/sessions');
  const ui = await import('@state/frame/useUiStore');
  const restore = vi.mocked(service.restoreSession);
  restore.mockReset();
  restore.mockResolvedValue({ restored: true, has_strategy_specific_state: false });
  const restoreEncoded = vi.mocked(service.restoreEncodedSession);
  restoreEncoded.mockReset();
  restoreEncoded.mockResolvedValue({ restored: true, has_strategy_specific_state: false });
  return { ...sessions, ...actions, ...exports, ...views, ...alternating, ...ui, restore, restoreEncoded };
}

/** A turn of a two-model debate: a cross dialogue of any other number of models is refused. */
const ofPair = (turn: Turn): Turn => ({
  ...turn,
  strategy_params: { ...turn.strategy_params, selected_models: ['gpt-4o', 'claude-sonnet-4-6'] },
});

function snapshotFile(strategyId = 'cross_dialogue', extra: Record<string, unknown> = {}) {
  return {
    format: 'quillastro-session-snapshot',
    format_version: 2,
    exportedAt: '2026-01-01T00:00:00.000Z',
    snapshot: {
      id: 'original',
      title: 'Imported debate',
      createdAt: '2026-01-01T09:00:00.000Z',
      updatedAt: '2026-01-01T09:00:00.000Z',
      strategyId,
      turnCount: 2,
      turns: [makeTurn(1), makeTurn(0)].map(ofPair),
      config: { selectedModels: ['gpt-4o', 'claude-sonnet-4-6'], debateMode: 'balanced' },
      ...extra,
    },
  };
}

const stored = (m: Awaited<ReturnType<typeof load>>) => m.useSessionStore.getState().getAllSessions();

/** The tables of a Word file as python-docx, an independent reader, reads them. */
function readDocxTables(bytes: Uint8Array): string[][][] {
  const folder = mkdtempSync(join(tmpdir(), 'quillastro-docx-'));
  try {
    const path = join(folder, 'session.docx');
    writeFileSync(path, bytes);
    const reader = join(dirname(fileURLToPath(import.meta.url)), '../../core/exports/testdata/read_docx.py');
    const read = JSON.parse(execFileSync('/usr/bin/python3', [reader, path], { encoding: 'utf8' }));
    return read.tables.map((table: { rows: string[][] }) => table.rows);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

describe('import', () => {
  test("a chosen file's bytes are stored as the same session, and the service is told the same restore, encoded", async () => {
    const m = await load();
    const file = snapshotFile('cross_trilogue', { strategy_specific_state: { s: { session_id: 'old', step: 2 } } });
    const bytes = new TextEncoder().encode(JSON.stringify(file)).buffer;
    const { sessionId, mode } = await m.importSessionFile(bytes);
    expect(mode).toBe('resume');
    expect(m.restore).not.toHaveBeenCalled();
    const sent = JSON.parse(new TextDecoder().decode(m.restoreEncoded.mock.calls[0][0].bytes));
    const kept = await m.sessionStorageAdapter.loadSnapshot(sessionId);
    expect(sent).toEqual({
      session_id: sessionId,
      strategy_id: 'cross_trilogue',
      turns: JSON.parse(JSON.stringify(kept?.turns)),
      strategy_specific_state: { s: { session_id: sessionId, step: 2 } },
    });
  });

  test.each([
    ['not JSON', new TextEncoder().encode('{"format": ').buffer, SyntaxError],
    ['of another format', new TextEncoder().encode('{"format": "x"}').buffer, Error],
  ])('a file %s is refused and nothing is stored or sent', async (_kind, bytes, kind) => {
    const m = await load();
    await expect(m.importSessionFile(bytes)).rejects.toBeInstanceOf(kind);
    expect(stored(m)).toEqual([]);
    expect(m.restoreEncoded).not.toHaveBeenCalled();
  });

  test('two imports of one file give two stored sessions with their own ids, each tagged once', async () => {
    const m = await load();
    const file = snapshotFile('cross_dialogue', { tags: ['imported'] });
    const first = await m.importSessionSnapshot(file);
    const second = await m.importSessionSnapshot(file);
    expect(first.sessionId).not.toBe(second.sessionId);
    expect([first.mode, second.mode]).toEqual(['resume', 'resume']);
    for (const { sessionId } of [first, second]) {
      const snapshot = await m.sessionStorageAdapter.loadSnapshot(sessionId);
      expect(snapshot?.turns.map((t) => t.turn_index)).toEqual([0, 1]);
      expect(snapshot?.turns[0].turn_id).toBe('t0');
      expect(m.useSessionStore.getState().getSession(sessionId)?.title).toBe('Imported debate');
    }
    expect(m.restore).toHaveBeenCalledWith(first.sessionId, 'cross_dialogue', expect.any(Array), undefined);
    expect(
      stored(m)
        .map((s) => s.id)
        .sort(),
    ).toEqual([first.sessionId, second.sessionId].sort());
    expect(file.snapshot.turns[0].turn_index).toBe(1);
  });

  test.each([
    [
      'a prototype key',
      JSON.parse('{"format":"quillastro-session-snapshot","format_version":2,"snapshot":{"__proto__":{"x":1}}}'),
      'clé interdite',
    ],
    [
      'a wrong type',
      snapshotFile('cross_dialogue', { turns: [{ turn_index: 'zero', cycles: [] }] }),
      'snapshot.turns[0].turn_index',
    ],
    [
      'an analysis export',
      { sessionId: 's', strategyId: 'cross_dialogue', turns: [], summary: {} },
      "export d'analyse",
    ],
    [
      'a 3-million-character field in the configuration',
      snapshotFile('cross_dialogue', { config: { extra: 'x'.repeat(3_000_000) } }),
      'fichier.snapshot.config.extra: texte trop long',
    ],
    [
      'a lone surrogate in the title',
      { ...snapshotFile(), snapshot: { ...snapshotFile().snapshot, title: 'a\ud800' } },
      'fichier.snapshot.title: caractère invalide',
    ],
  ])('%s is refused and nothing is stored', async (_name, data, text) => {
    const m = await load();
    await expect(m.importSessionSnapshot(data)).rejects.toThrow(text);
    expect(stored(m)).toEqual([]);
    expect(localStorage.getItem('quillastro-session-metas')).toBeNull();
    expect(m.restore).not.toHaveBeenCalled();
  });

  test('a session that reached no storage is reported as a failure and leaves no row', async () => {
    const m = await load();
    vi.spyOn(m.sessionStorageAdapter, 'saveSnapshot').mockRejectedValue(new Error('disk full'));
    await expect(m.importSessionSnapshot(snapshotFile())).rejects.toThrow(
      "La session importée n'a pas pu être enregistrée: disk full",
    );
    expect(stored(m)).toEqual([]);
    expect(m.restore).not.toHaveBeenCalled();
  });

  test.each([
    ['cross_trilogue', 'read_only'],
    ['cross_dialogue', 'resume'],
  ])('with the service unreachable, a %s file without a state is imported as %s', async (strategyId, mode) => {
    const m = await load();
    m.restore.mockRejectedValue(new Error('unreachable'));
    const result = await m.importSessionSnapshot(snapshotFile(strategyId));
    expect(result.mode).toBe(mode);
    expect(m.useSessionStore.getState().getSession(result.sessionId)).toBeDefined();
  });

  test('the imported state reaches the service under the new id', async () => {
    const m = await load();
    const result = await m.importSessionSnapshot(
      snapshotFile('cross_dialogue_adaptive', {
        strategy_specific_state: { cross_dialogue_adaptive: { session_id: 'original', syntheses: [] } },
      }),
    );
    expect(m.restore.mock.calls[0][3]).toEqual({
      cross_dialogue_adaptive: { session_id: result.sessionId, syntheses: [] },
    });
  });
});

describe('stored whole or refused', () => {
  const nothingStored = async (m: Awaited<ReturnType<typeof load>>) => {
    await settle();
    expect(stored(m)).toEqual([]);
    expect(Object.keys(m.sessionStorageAdapter.loadAllMetas())).toEqual([]);
    expect(Object.keys(localStorage).filter((key) => key.startsWith('quillastro-session-entry:'))).toEqual([]);
    const map = m.readSnapshotMap();
    expect(map.status === 'ok' ? Object.keys(map.envelope.state.sessions) : []).toEqual([]);
  };
  const turns = (count: number, chars: number) =>
    Array.from({ length: count }, (_, i) => ofPair(makeTurn(i, { text: 'w'.repeat(chars) })));

  test.each([
    ['55 short turns without the database', 'stored', turns(55, 100), false],
    ['55 turns too large for local storage, without the database', 'refused at once', turns(55, 90_000), false],
    ['55 turns whose whole copy hits the quota, without the database', 'refused', turns(55, 100), true],
    ['55 turns with the database', 'stored with their tags', turns(55, 90_000), false],
  ])('%s: %s', async (name, outcome, fileTurns, quotaOnWholeCopy) => {
    localStorage.clear();
    const m = await load(!name.endsWith('without the database'));
    if (quotaOnWholeCopy) {
      const realSetItem = Storage.prototype.setItem;
      let refusals = 1;
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
        if (key === 'quillastro-session-snapshots' && refusals-- > 0) throw quotaError();
        realSetItem.call(this, key, value);
      });
    }
    const importing = m.importSessionSnapshot(snapshotFile('cross_dialogue', { turns: fileTurns, tags: ['mine'] }));
    if (outcome.startsWith('stored')) {
      const { sessionId } = await importing;
      const snapshot = await m.sessionStorageAdapter.loadSnapshot(sessionId);
      expect(snapshot?.turns).toHaveLength(55);
      expect(snapshot?.tags).toEqual(['mine', 'imported']);
      return;
    }
    await expect(importing).rejects.toThrow(/^Import refusé: .*Rien n'a été enregistré\.$/);
    if (outcome === 'refused at once')
      expect(console.warn).not.toHaveBeenCalledWith(expect.stringContaining('Snapshot too large'));
    else await expect(importing).rejects.toThrow('seuls 50 tours sur 55');
    expect(m.restore).not.toHaveBeenCalled();
    await nothingStored(m);
  });

  test('a database that refuses the session (a full disk): refused, saying why, and nothing is listed', async () => {
    const m = await load();
    await m.sessionStorageAdapter.initDB();
    const realTransaction = IDBDatabase.prototype.transaction;
    vi.spyOn(IDBDatabase.prototype, 'transaction').mockImplementation(function (
      this: IDBDatabase,
      ...args: Parameters<IDBDatabase['transaction']>
    ) {
      if (args[1] === 'readwrite' && args[0] === 'sessionPayloads' && refuse) throw new Error('The disk is full.');
      return realTransaction.apply(this, args);
    });
    let refuse = true;
    const importing = m.importSessionSnapshot(snapshotFile());
    await expect(importing).rejects.toThrow(
      "La session importée n'a pas pu être enregistrée: The disk is full. Rien n'a été enregistré.",
    );
    refuse = false;
    expect(m.restore).not.toHaveBeenCalled();
    await nothingStored(m);
  });

  test('a session of the earlier storage ("unknown", no turns) exports and its export is imported back', async () => {
    const m = await load();
    const legacy = makeSnapshot('legacy', [], { strategyId: 'unknown', title: 'Session migrée', turnCount: 0 });
    await m.useSessionStore.getState().saveSession(legacy);
    const exported = await m.exportSessionSnapshot('legacy');
    const { sessionId, mode } = await m.importSessionSnapshot(JSON.parse(JSON.stringify(exported)));
    expect(mode).toBe('resume');
    expect(m.restore).not.toHaveBeenCalled();
    expect(await m.sessionStorageAdapter.loadSnapshot(sessionId)).toMatchObject({
      strategyId: 'unknown',
      title: 'Session migrée',
      turns: [],
      tags: ['imported'],
    });
  });
});

describe('a burst of imports, then the program closes', () => {
  test('after a restart every imported session is counted, with or without the close path', async () => {
    // The compression worker never answers: whatever waits for it is lost when the program ends.
    vi.stubGlobal(
      'Worker',
      class {
        onmessage = null;
        constructor(url: URL) {
          // Only the compression worker is here: the others' work is done on the page.
          if (!String(url).includes('mapCompression')) throw new Error(`No worker ${String(url)} here`);
        }
        postMessage() {}
        terminate() {}
      },
    );
    try {
      const m = await load();
      const burst = 300;
      const importing = Array.from({ length: burst }, () => m.importSessionSnapshot(snapshotFile()));
      await vi.waitFor(() => expect(Object.keys(m.sessionStorageAdapter.loadAllMetas())).toHaveLength(burst), {
        timeout: 60_000,
      });
      // Ended at once, before the close path ran.
      let restarted = await loadSessionModules({ withDatabase: false });
      expect(restarted.useSessionStore.getState().getSessionCount()).toBe(burst);
      // The close path, then a restart.
      const { useUiStore } = await import('@state/frame/useUiStore');
      useUiStore.getState().setClosing(true);
      restarted = await loadSessionModules({ withDatabase: false });
      const ids = (await Promise.all(importing)).map((r) => r.sessionId);
      expect(Object.keys(restarted.useSessionStore.getState().sessions).sort()).toEqual([...ids].sort());
      expect(restarted.useSessionStore.getState().getAllSessions()).toHaveLength(burst);
    } finally {
      vi.unstubAllGlobals();
    }
  }, 120_000);
});

describe('rename and delete reach both stores', () => {
  async function sessionInBothStores() {
    const m = await load();
    const snapshot = makeSnapshot('both', [makeTurn(0)], { title: 'Old', strategyId: 'cross_dialogue' });
    await m.useSessionStore.getState().saveSession(snapshot);
    const { id: _id, turns: _t, config: _c, ...rest } = snapshot;
    m.useMetricsStore.setState({ sessions: [{ ...rest, sessionId: 'both', turnCount: 5 }] });
    return m;
  }

  test('a renamed row keeps its new title whichever store the history prefers', async () => {
    const m = await sessionInBothStores();
    m.renameHistorySession('both', '  New title ');
    expect(m.useSessionStore.getState().getSession('both')?.title).toBe('New title');
    expect(m.useMetricsStore.getState().getSession('both')?.title).toBe('New title');
  });

  test('a deleted row does not come back, and only the views showing it are reset', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    try {
      const m = await sessionInBothStores();
      m.useCrossDialogueStore.setState({ activeSessionId: 'both', turns: [makeTurn(0)] });
      m.useAlternatingDialogueStore.setState({ activeSessionId: 'other', turns: [makeTurn(0)] });
      const deleting = m.deleteHistorySession('both');
      await vi.advanceTimersByTimeAsync(0);
      await deleting;
      expect(m.useSessionStore.getState().getSession('both')).toBeUndefined();
      expect(m.useMetricsStore.getState().getSession('both')).toBeUndefined();
      expect(m.useCrossDialogueStore.getState()).toMatchObject({ activeSessionId: null, turns: [] });
      expect(m.useAlternatingDialogueStore.getState().activeSessionId).toBe('other');
      await vi.advanceTimersByTimeAsync(250);
      expect(m.useUiStore.getState().storageUsage).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('exports from the stores', () => {
  test('Markdown of a session whose memory holds more turns prints totals of those turns', async () => {
    const m = await load();
    const turns: Turn[] = [makeTurn(0, { cost: 0.5 })];
    await m.useSessionStore
      .getState()
      .saveSession(makeSnapshot('s', turns, { strategyId: 'cross_dialogue', config: {}, cost_total: 0.5 }));
    m.useOrchestrationStore
      .getState()
      .saveSessionTurns('s', [...turns, makeTurn(1, { cost: 0.25 }), makeTurn(2, { analysis: true })]);
    const loaded = await m.loadTurnsForExport('s');
    expect(loaded.source).toBe('cache_fallback');
    const text = m.exportSessionToMarkdown('s', loaded.turns, []);
    // Both answers and the analysis pseudo-turn's own step count.
    expect(text).toMatch(/\*\*(Coût total:\*\* 0,7600|Total cost:\*\* 0\.7600) €/);
    expect(text).toMatch(/\*\*(Nombre de tours|Number of turns):\*\* 2/);
  });

  test('the Markdown and Word per-model tables of a stored session are filled, costs in the language’s format', async () => {
    const m = await load();
    const { i18n } = await import('@i18n');
    await i18n.changeLanguage('fr-FR');
    const turns = [makeTurn(0, { cost: 0.01 }), makeTurn(1, { model: 'claude-sonnet-4-6', cost: 0.03 })];
    await m.useSessionStore
      .getState()
      .saveSession(makeSnapshot('s', turns, { cost_total: 0.04, tokens_per_model: {}, cost_per_model: {} }));
    // The store keeps the session's meta-only entry; its turns come from the database.
    const exports = m;
    expect(m.useSessionStore.getState().getSession('s')?.cost_per_model).toBeUndefined();
    const loaded = await exports.loadTurnsForExport('s');
    expect(loaded.source).toBe('indexeddb');

    const text = exports.exportSessionToMarkdown('s', loaded.turns, loaded.syntheses ?? []);
    expect(text).toContain('| claude-sonnet-4-6 | 150 | 0,0300 | 75,0% | 1000 |');
    expect(text).toContain('| gpt-4o | 150 | 0,0100 | 25,0% | 1000 |');
    expect(text).toContain('**Coût total:** 0,0400 €');

    const { buildSessionDocxBytes } = await import('@core/exports/docx');
    const bytes = await buildSessionDocxBytes(exports.exportInput('s', loaded.turns, [], new Date()));
    expect(readDocxTables(bytes)[0]).toEqual([
      ['Modèle', 'Tokens', 'Coût (€)', '% Coût'],
      ['claude-sonnet-4-6', '150', '0,0300', '75,0 %'],
      ['gpt-4o', '150', '0,0100', '25,0 %'],
    ]);
  }, 60_000);

  test('the snapshot file is named and dated from one clock', async () => {
    const m = await load();
    await m.importSessionSnapshot(snapshotFile());
    const id = stored(m)[0].id;
    const names: string[] = [];
    let content: Blob | null = null;
    URL.createObjectURL = vi.fn((blob: Blob) => {
      content = blob;
      return 'blob:x';
    });
    URL.revokeObjectURL = vi.fn();
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    expect(await m.downloadSessionSnapshot(id)).toBe(true);
    click.mockRestore();
    const record = JSON.parse(await (content as unknown as Blob).text());
    const stamp = record.exportedAt.slice(0, 19).replace(/:/g, '-');
    expect(names).toEqual([`quillastro-snapshot-${id.slice(0, 8)}-${stamp}.json`]);
    expect(await m.downloadSessionSnapshot('missing')).toBe(false);
  });
});
