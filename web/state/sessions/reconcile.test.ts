// What a restart finds after a run that ended while it stored, or a disk that kept
// only part of its writes: the rows are the stored sessions, each opens, and what
// the page said (deleted, imported, not deleted) is what is stored.
import { loadSessionModules, makeSnapshot, makeTurn, resetStorageAndConsole } from './testing';

beforeEach(resetStorageAndConsole);

type Modules = Awaited<ReturnType<typeof loadSessionModules>>;

/** The program started again over the same storage, its list checked as at start-up. */
async function restart(): Promise<Modules & { reconcileStoredSessions: () => Promise<void> }> {
  const database = globalThis.indexedDB;
  const m = await loadSessionModules();
  globalThis.indexedDB = database;
  const { reconcileStoredSessions } = await import('./reconcile');
  await reconcileStoredSessions();
  return { ...m, reconcileStoredSessions };
}

/** The listed rows, and whether each opens. */
async function rows(m: Modules) {
  const listed = m.useSessionStore.getState().getAllSessions();
  const opened = await Promise.all(listed.map((s) => m.loadSessionUnifiedAsync(s.id)));
  return { ids: listed.map((s) => s.id).sort(), open: opened.map((o) => o.success), count: listed.length };
}

const local = () => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)]));
const putBack = (saved: Record<string, string | null>) => {
  for (const [key, value] of Object.entries(saved)) if (value !== null) localStorage.setItem(key, value);
};

test.each([
  [
    'a session whose index reached the disk but not its payload (killed while storing)',
    async (m: Modules) => {
      const before = local();
      await m.useSessionStore.getState().saveSession(makeSnapshot('cut', [makeTurn(0)]));
      // The payload never reached the disk: only the entries did.
      await m.sessionStorageAdapter.deleteSession('cut');
      putBack(Object.fromEntries(Object.entries(local()).filter(([k]) => !(k in before))));
      putBack({ 'quillastro-session-entry:cut': JSON.stringify(makeSnapshot('cut', [])) });
    },
    ['kept'],
  ],
  [
    'a deleted session whose index change never reached the disk',
    async (m: Modules) => {
      await m.useSessionStore.getState().saveSession(makeSnapshot('gone', [makeTurn(0)]));
      const kept = local();
      await m.useSessionStore.getState().deleteSession('gone');
      putBack(kept);
    },
    ['kept'],
  ],
  [
    'a stored session whose entries never reached the disk (killed between its payload and its index)',
    async (m: Modules) => {
      const before = local();
      await m.useSessionStore.getState().saveSession(makeSnapshot('orphan', [makeTurn(0), makeTurn(1)]));
      for (const key of Object.keys(local())) if (!(key in before)) localStorage.removeItem(key);
      localStorage.setItem('quillastro-session-metas', before['quillastro-session-metas'] ?? '{}');
    },
    ['kept', 'orphan'],
  ],
] as const)('%s: after a restart the rows are the stored sessions, and each opens', async (_name, damage, expected) => {
  let m = await loadSessionModules();
  await m.useSessionStore.getState().saveSession(makeSnapshot('kept', [makeTurn(0)], { title: 'Kept' }));
  await damage(m);
  m = await restart();
  const listed = await rows(m);
  expect(listed.ids).toEqual(expected);
  expect(listed.open.every(Boolean)).toBe(true);
  expect(listed.count).toBe(expected.length);
  const orphan = m.useSessionStore
    .getState()
    .getAllSessions()
    .find((s) => s.id === 'orphan');
  if (orphan) expect(orphan).toMatchObject({ title: 'Is it?', turnCount: 2 });
});

test('a session saved while the list is checked stays listed', async () => {
  await (await loadSessionModules()).sessionStorageAdapter.initDB();
  localStorage.setItem('quillastro-session-entry:late', JSON.stringify(makeSnapshot('late', [])));
  const database = globalThis.indexedDB;
  const m = await loadSessionModules();
  globalThis.indexedDB = database;
  const { reconcileStoredSessions } = await import('./reconcile');
  const checking = reconcileStoredSessions();
  await m.useSessionStore.getState().saveSession(makeSnapshot('late', [makeTurn(0)]));
  await checking;
  expect((await rows(m)).ids).toEqual(['late']);
});

test('a delete the database refuses leaves the session stored and listed, now and after a restart', async () => {
  let m = await loadSessionModules();
  await m.useSessionStore.getState().saveSession(makeSnapshot('s', [makeTurn(0)]));
  const full = new DOMException('The disk is full.', 'UnknownError');
  const realTransaction = IDBDatabase.prototype.transaction;
  const refusing = vi.spyOn(IDBDatabase.prototype, 'transaction').mockImplementation(function (
    this: IDBDatabase,
    ...args: Parameters<IDBDatabase['transaction']>
  ) {
    if (args[1] === 'readwrite') throw full;
    return realTransaction.apply(this, args);
  });
  await expect(m.useSessionStore.getState().deleteSession('s')).rejects.toBe(full);
  expect((await rows(m)).ids).toEqual(['s']);
  refusing.mockRestore();
  m = await restart();
  expect(await rows(m)).toEqual({ ids: ['s'], open: [true], count: 1 });
});

test('when storage and the list agree, the check leaves the list as it was: nothing is listed or drawn again', async () => {
  let m = await loadSessionModules();
  await m.useSessionStore.getState().saveSession(makeSnapshot('kept', [makeTurn(0)]));
  const database = globalThis.indexedDB;
  m = await loadSessionModules();
  globalThis.indexedDB = database;
  const before = m.useSessionStore.getState().sessions;
  const { reconcileStoredSessions } = await import('./reconcile');
  await reconcileStoredSessions();
  expect(m.useSessionStore.getState().sessions).toBe(before);
  expect((await rows(m)).ids).toEqual(['kept']);
});
