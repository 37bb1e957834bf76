import { loadSessionModules, makeTurn, quotaError, resetStorageAndConsole } from './testing';
import type { Turn } from '@core/service/types';

const CACHE_KEY = 'quillastro-turns-mini-cache-v1';

beforeEach(resetStorageAndConsole);

function cached() {
  return JSON.parse(sessionStorage.getItem(CACHE_KEY)!);
}

/** What waits for the page to be hidden is written then, as on a reload. */
const hidePage = () => window.dispatchEvent(new Event('pagehide'));

const turnsOf = (n: number, text = 'a') => Array.from({ length: n }, (_, i) => makeTurn(i + 1, { text }));

describe('orchestration store and mini-cache', () => {
  test('saveSessionTurns with 60 turns keeps turns 11 to 60 in memory and in the mini-cache', async () => {
    const m = await loadSessionModules();
    m.useOrchestrationStore.getState().saveSessionTurns('s', turnsOf(60));
    const kept = m.useOrchestrationStore.getState().persistedTurnsBySession.s;
    expect(kept.map((t) => t.turn_index)).toEqual(Array.from({ length: 50 }, (_, i) => i + 11));
    expect(cached().entries[0].turns).toHaveLength(50);
    // Turns never reach local storage (the store's own fields, unchanged, are not even written).
    expect(localStorage.getItem('quillastro-orchestration-storage') ?? '').not.toContain('turn_index');
  });

  test('the mini-cache holds the last two sessions; a read moves an entry to the front', async () => {
    const m = await loadSessionModules();
    for (const id of ['a', 'b', 'c']) m.upsertTurnsMiniCache(id, turnsOf(1));
    expect(cached().entries.map((e: { sessionId: string }) => e.sessionId)).toEqual(['c', 'b']);
    expect(m.getTurnsFromMiniCache('b')).toHaveLength(1);
    m.upsertTurnsMiniCache('d', turnsOf(1));
    expect(cached().entries.map((e: { sessionId: string }) => e.sessionId)).toEqual(['d', 'b']);
    m.purgeTurnsMiniCache('d');
    m.purgeTurnsMiniCache('b');
    expect(cached()).toEqual({ v: 1, entries: [] });
  });

  test.each([
    { name: 'too large: every entry cut to 35 turns', text: 'x'.repeat(13_000), perEntry: [35, 35] },
    { name: 'even 5 turns of the newest do not fit: removed', text: 'x'.repeat(260_000), perEntry: null },
  ])('$name', async ({ text, perEntry }) => {
    const m = await loadSessionModules();
    m.upsertTurnsMiniCache('old', turnsOf(50, 'small'));
    // 2 x 50 turns of 13,000 characters is about 1.3 million characters.
    m.upsertTurnsMiniCache('old', turnsOf(50, text));
    m.upsertTurnsMiniCache('new', turnsOf(50, text));
    hidePage();
    if (perEntry) expect(cached().entries.map((e: { turns: Turn[] }) => e.turns.length)).toEqual(perEntry);
    else expect(sessionStorage.getItem(CACHE_KEY)).toBeNull();
  });

  test('a large turn is written once the page is hidden, with what came after it, and is there after a reload', async () => {
    const first = await loadSessionModules();
    const store = first.useOrchestrationStore.getState();
    store.saveSessionTurns('small', turnsOf(2));
    expect(cached().entries.map((e: { sessionId: string }) => e.sessionId)).toEqual(['small']);
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    store.saveSessionTurns('large', turnsOf(3, 'x'.repeat(200_000)));
    store.saveSessionTurns('small', turnsOf(4));
    expect(setItem).not.toHaveBeenCalled();
    expect(store.getSessionTurns('large')).toHaveLength(3);
    hidePage();
    expect(cached().entries.map((e: { sessionId: string; turns: Turn[] }) => [e.sessionId, e.turns.length])).toEqual([
      ['small', 4],
      ['large', 3],
    ]);
    const held = (await loadSessionModules()).useOrchestrationStore.getState().persistedTurnsBySession;
    expect(held.large).toHaveLength(3);
    expect(held.small).toHaveLength(4);
  });

  test('a write that fails is retried smaller, down to the newest entry alone', async () => {
    const m = await loadSessionModules();
    m.upsertTurnsMiniCache('a', turnsOf(10));
    const realSetItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      if (JSON.parse(value).entries.length > 1) throw quotaError();
      realSetItem.call(this, key, value);
    });
    m.upsertTurnsMiniCache('b', turnsOf(10));
    expect(cached().entries).toHaveLength(1);
    expect(cached().entries[0]).toMatchObject({ sessionId: 'b' });
    expect(cached().entries[0].turns).toHaveLength(10);
  });

  test.each([
    ['another version', JSON.stringify({ v: 2, entries: [{ sessionId: 'a', turns: [], lastAccess: 1 }] })],
    ['a value that does not parse', '{nope'],
  ])('%s gives no entries and is replaced at the next write', async (_name, value) => {
    sessionStorage.setItem(CACHE_KEY, value);
    const m = await loadSessionModules();
    expect(m.getTurnsFromMiniCache('a')).toEqual([]);
    m.upsertTurnsMiniCache('z', turnsOf(1));
    expect(cached()).toMatchObject({ v: 1, entries: [{ sessionId: 'z' }] });
  });

  test('after a reload, both cached sessions are back in persistedTurnsBySession', async () => {
    const first = await loadSessionModules();
    first.useOrchestrationStore.getState().saveSessionTurns('a', turnsOf(2));
    first.useOrchestrationStore.getState().saveSessionTurns('b', turnsOf(3));
    const second = await loadSessionModules();
    const held = second.useOrchestrationStore.getState().persistedTurnsBySession;
    expect(Object.keys(held).sort()).toEqual(['a', 'b']);
    expect(held.b).toHaveLength(3);
  });

  test('getSessionTurns falls back to the mini-cache; deleteSessionTurns clears both', async () => {
    const m = await loadSessionModules();
    m.upsertTurnsMiniCache('c', turnsOf(2));
    expect(m.useOrchestrationStore.getState().getSessionTurns('c')).toHaveLength(2);
    m.useOrchestrationStore.getState().saveSessionTurns('c', turnsOf(1));
    m.useOrchestrationStore.getState().deleteSessionTurns('c');
    expect(m.useOrchestrationStore.getState().getSessionTurns('c')).toEqual([]);
  });

  test('an older stored orchestration value loses its turns and is written under version 2', async () => {
    localStorage.setItem(
      'quillastro-orchestration-storage',
      JSON.stringify({
        state: { currentPrompt: 'p', turns: [makeTurn(0)], persistedTurnsByConversation: { a: [] } },
        version: 1,
      }),
    );
    const m = await loadSessionModules();
    expect(m.useOrchestrationStore.getState()).toMatchObject({ currentPrompt: 'p', turns: [] });
    expect(JSON.parse(localStorage.getItem('quillastro-orchestration-storage')!)).toEqual({
      state: { currentPrompt: 'p', selectedModels: [] },
      version: 2,
    });
  });
});

describe('metrics store', () => {
  test('calculateMetricsFromTurns: empty list, unknown model, single output object, router and last-turn splits', async () => {
    const { calculateMetricsFromTurns } = await loadSessionModules();
    const empty = calculateMetricsFromTurns([]);
    expect(empty).toMatchObject({ tokens_total: 0, cost_total: 0, tokens_per_model: {}, router_cost_per_model: {} });

    const single = makeTurn(0);
    single.cycles[0].steps[0].output_payload = {
      outputs: { tokens_in: 3, tokens_out: 4, cost_eur: 0.5, latency_ms: 9 },
      metrics: {
        router_metrics: {
          tokens_total: 10,
          tokens_in_total: 6,
          tokens_out_total: 4,
          cost_eur_total: 0.1,
          latency_ms_total: 5,
          tokens_per_model: { r: 10 },
        },
        tokens_total_cumulative_summaries: 77,
        cost_eur_cumulative_syntheses: 0.7,
      },
    };
    const out = calculateMetricsFromTurns([makeTurn(1), single]);
    expect(out).toMatchObject({
      tokens_in: 103,
      tokens_out: 54,
      tokens_total: 157,
      latency_total: 1009,
      tokens_per_model: { 'gpt-4o': 150, unknown: 7 },
      tokens_in_per_model: { unknown: 3 },
      router_tokens_total: 10,
      router_tokens_per_model: { r: 10 },
      router_tokens_total_summaries: 77,
      router_cost_total_syntheses: 0.7,
    });
    expect(out.cost_total).toBeCloseTo(0.51);
  });

  test('recalculate, update and delete (every entry of an id goes)', async () => {
    const m = await loadSessionModules();
    const entry = (id: string, tokens: number) => ({
      sessionId: id,
      title: id,
      createdAt: '',
      updatedAt: '',
      strategyId: 's',
      turnCount: 1,
      tokens_total: tokens,
      tokens_in: 0,
      tokens_out: 0,
      cost_total: 1,
      latency_total: 0,
      tokens_per_model: { a: tokens },
      cost_per_model: {},
      latency_per_model: {},
    });
    m.useMetricsStore.setState({ sessions: [entry('x', 5), entry('x', 7), entry('y', 1)] });
    m.useMetricsStore.getState().recalculateGlobalMetrics();
    expect(m.useMetricsStore.getState().globalMetrics).toMatchObject({
      tokens_total: 13,
      cost_total: 3,
      tokens_per_model: { a: 13 },
      sessionCount: 3,
    });
    m.useMetricsStore.getState().updateSession('y', { title: 'Y' });
    expect(m.useMetricsStore.getState().getSession('y')?.title).toBe('Y');
    m.useMetricsStore.getState().deleteSession('x');
    expect(m.useMetricsStore.getState().sessions.map((s) => s.sessionId)).toEqual(['y']);
    expect(m.useMetricsStore.getState().globalMetrics.sessionCount).toBe(1);
  });

  test('a stored state with conversations is converted on start', async () => {
    localStorage.setItem(
      'quillastro-metrics-storage',
      JSON.stringify({
        state: { sessions: [], conversations: [{ conversationId: 'c1', title: 'T', tokens_total: 9 }, { id: 'c2' }] },
        version: 0,
      }),
    );
    const m = await loadSessionModules();
    const { sessions, globalMetrics } = m.useMetricsStore.getState();
    expect(sessions.map((s) => s.sessionId)).toEqual(['c1', 'c2']);
    expect(sessions[0]).toMatchObject({
      title: 'T',
      tokens_total: 9,
      tokens_in: 0,
      turnCount: 0,
      tokens_per_model: {},
    });
    expect(globalMetrics.sessionCount).toBe(2);
  });
});
