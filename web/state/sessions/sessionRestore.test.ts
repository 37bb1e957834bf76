import { DELETE_TIMEOUT_MESSAGE, deleteLastTurn } from './sessionRestore';
import { hangingFetch, json, rejection, stubFetch } from '@core/service/testing';
import type { Turn } from '@core/service/types';

// The session storage, as the restore-on-404 path reads it.
const storage = vi.hoisted(() => ({ loadSnapshot: vi.fn(), getSession: vi.fn() }));
vi.mock('@core/sessions/sessionStorageAdapter', () => ({
  sessionStorageAdapter: { loadSnapshot: storage.loadSnapshot },
}));
vi.mock('./useSessionStore', () => ({ useSessionStore: { getState: () => ({ getSession: storage.getSession }) } }));

const turns: Turn[] = [{ turn_index: 0, turn_id: 't0', cycles: [] }];

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  fetchMock = stubFetch();
  storage.loadSnapshot.mockReset().mockResolvedValue(null);
  storage.getSession.mockReset().mockReturnValue(undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('deleteLastTurn', () => {
  const stored = { strategyId: 'cross_trilogue', turns, strategy_specific_state: { cross_trilogue: { a: 1 } } };

  it('deletes and answers the deleted index', async () => {
    fetchMock.mockResolvedValue(json({ deleted_turn_index: 3 }));
    await expect(deleteLastTurn('s 1')).resolves.toEqual({ deleted_turn_index: 3 });
    expect(fetchMock.mock.calls[0][0]).toBe('/api/orchestrator/sessions/s%201/last-turn');
    expect(fetchMock.mock.calls[0][1].method).toBe('DELETE');
  });

  it.each([
    ['the storage adapter snapshot', () => storage.loadSnapshot.mockResolvedValue(stored)],
    ['the session store entry when the adapter has none', () => storage.getSession.mockReturnValue(stored)],
    [
      'the session store entry when the adapter fails',
      () => {
        storage.loadSnapshot.mockRejectedValue(new Error('IndexedDB closed'));
        storage.getSession.mockReturnValue(stored);
      },
    ],
  ])('on 404 restores %s and tries once more', async (_label, arrange) => {
    arrange();
    fetchMock
      .mockResolvedValueOnce(json({ detail: 'Session not found' }, 404))
      .mockResolvedValueOnce(json({ has_strategy_specific_state: true }))
      .mockResolvedValueOnce(json({ deleted_turn_index: 0 }));
    await expect(deleteLastTurn('s1')).resolves.toEqual({ deleted_turn_index: 0 });
    expect(fetchMock.mock.calls.map(([url, init]) => `${init.method} ${url}`)).toEqual([
      'DELETE /api/orchestrator/sessions/s1/last-turn',
      'POST /api/orchestrator/restore-session',
      'DELETE /api/orchestrator/sessions/s1/last-turn',
    ]);
    expect(JSON.parse(fetchMock.mock.calls[1][1].body)).toEqual({
      session_id: 's1',
      strategy_id: 'cross_trilogue',
      turns,
      strategy_specific_state: { cross_trilogue: { a: 1 } },
    });
  });

  it.each([
    ['no stored session', () => {}],
    [
      'a stored session without turns',
      () => storage.loadSnapshot.mockResolvedValue({ strategyId: 'cross_dialogue', turns: [] }),
    ],
  ])('keeps the 404 with %s', async (_label, arrange) => {
    arrange();
    fetchMock.mockResolvedValue(json({ detail: 'Session not found' }, 404));
    expect(await rejection(deleteLastTurn('s1'))).toMatchObject({
      code: 'errors.http',
      params: { status: 404 },
      rawMessage: 'Session not found',
    });
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('retries only once: a second 404 stands', async () => {
    storage.loadSnapshot.mockResolvedValue({ strategyId: 'cross_dialogue', turns });
    fetchMock
      .mockResolvedValueOnce(json({ detail: 'gone' }, 404))
      .mockResolvedValueOnce(json({ has_strategy_specific_state: false }))
      .mockResolvedValueOnce(json({ detail: 'still gone' }, 404));
    expect(await rejection(deleteLastTurn('s1'))).toMatchObject({ params: { status: 404 }, rawMessage: 'still gone' });
    expect(fetchMock).toHaveBeenCalledTimes(3);
    expect(JSON.parse(fetchMock.mock.calls[1][1].body)).not.toHaveProperty('strategy_specific_state');
  });

  it.each<[string, () => Promise<Response>, Record<string, unknown>]>([
    [
      'a refusal',
      async () => json({ detail: 'No turn to delete' }, 400),
      { code: 'errors.http', rawMessage: 'No turn to delete' },
    ],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), { code: 'errors.network' }],
  ])('rejects on %s', async (_label, reply, expected) => {
    fetchMock.mockImplementation(reply);
    expect(await rejection(deleteLastTurn('s1'))).toMatchObject(expected);
  });

  it('turns the 90 s time-out into its own message', async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(hangingFetch);
    const pending = rejection(deleteLastTurn('s1'));
    await vi.advanceTimersByTimeAsync(89_999);
    await vi.advanceTimersByTimeAsync(1);
    const error = await pending;
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe(DELETE_TIMEOUT_MESSAGE);
  });
});
