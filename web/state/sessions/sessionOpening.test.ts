// Opening a stored session asks for it three times (the history row, the layout, the
// screen): storage is read once, and nothing is written until the page is hidden.
import { loadSessionModules, makeSnapshot, makeTurn, resetStorageAndConsole } from './testing';

beforeEach(resetStorageAndConsole);

const turns = Array.from({ length: 60 }, (_, i) => makeTurn(i));

async function withStoredSession() {
  const m = await loadSessionModules();
  await m.useSessionStore.getState().saveSession(makeSnapshot('s1', turns));
  sessionStorage.clear();
  return m;
}

/** The three loads of an opening: each tries the session store first, which holds the session meta-only. */
async function open(m: Awaited<ReturnType<typeof withStoredSession>>) {
  const loads = [];
  for (let caller = 0; caller < 3; caller += 1) {
    expect(m.loadSessionUnified('s1').error).toContain('meta-only');
    loads.push(await m.loadSessionUnifiedAsync('s1'));
  }
  return loads;
}

test('the session is read from the database once (again once saved), and the recent-turns cache is written once the page is hidden', async () => {
  const m = await withStoredSession();
  const read = vi.spyOn(m.sessionStorageAdapter, 'loadSnapshot');
  const write = vi.spyOn(Storage.prototype, 'setItem');
  const save = vi.spyOn(m.sessionStorageAdapter, 'saveSnapshot');

  const loads = await open(m);
  expect(loads.map((l) => l.turns.length)).toEqual([60, 60, 60]);
  expect(read).toHaveBeenCalledTimes(1);
  expect(write).not.toHaveBeenCalled();
  expect(save).not.toHaveBeenCalled();
  // Kept in memory meanwhile, as the exports and a later load find it.
  expect(m.useOrchestrationStore.getState().getSessionTurns('s1')).toHaveLength(50);

  window.dispatchEvent(new Event('pagehide'));
  const cache = JSON.parse(sessionStorage.getItem(m.TURNS_MINI_CACHE_KEY)!);
  expect(cache.entries.map((e: { sessionId: string; turns: unknown[] }) => [e.sessionId, e.turns.length])).toEqual([
    ['s1', 50],
  ]);

  // Saved since: read again.
  await m.useSessionStore.getState().saveSession(makeSnapshot('s1', [...turns, makeTurn(60)]));
  expect((await m.loadSessionUnifiedAsync('s1')).turns).toHaveLength(61);
  expect(read).toHaveBeenCalledTimes(2);
});

test('turns that changed are cached at once; the same turns again write nothing', async () => {
  const m = await withStoredSession();
  const store = m.useOrchestrationStore.getState();
  store.saveSessionTurns('s2', turns.slice(0, 3));
  expect(JSON.parse(sessionStorage.getItem(m.TURNS_MINI_CACHE_KEY)!).entries[0].turns).toHaveLength(3);
  const write = vi.spyOn(Storage.prototype, 'setItem');
  store.saveSessionTurns('s2', [...turns.slice(0, 3)]);
  expect(write).not.toHaveBeenCalled();
});
