import { MODEL_SYNC_MAX_AGE_MS, runStartupSync, serviceReadiness } from './startupSync';

const NOW = 1_700_000_000_000;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function deps(recoveryTick: number, lastSync: number | null, strategies: () => Promise<unknown> = async () => []) {
  const complete: boolean[] = [];
  return {
    complete,
    d: {
      recoveryTick,
      fetchStrategyList: vi.fn(strategies),
      getLastModelSync: () => lastSync,
      syncAvailableModels: vi.fn(async () => {}),
      setStartupComplete: (c: boolean) => complete.push(c),
      now: () => NOW,
    },
  };
}

test.each([
  ['first run, never synced', 0, null, true],
  ['recent sync', 0, NOW - 1000, false],
  ['sync exactly 6 h old', 0, NOW - MODEL_SYNC_MAX_AGE_MS, true],
  ['after a service recovery', 1, NOW - 1000, true],
])('%s -> sync %s', async (_name, tick, last, syncs) => {
  const { d, complete } = deps(tick, last);
  runStartupSync(d);
  expect(complete).toEqual([false]);
  await vi.advanceTimersByTimeAsync(1499);
  expect(d.syncAvailableModels).not.toHaveBeenCalled();
  expect(complete).toEqual(syncs ? [false] : [false, true]);
  await vi.advanceTimersByTimeAsync(1);
  expect(d.syncAvailableModels).toHaveBeenCalledTimes(syncs ? 1 : 0);
  expect(complete).toEqual([false, true]);
});

test('a failed strategy list and a failed sync still complete the start-up', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  const { d, complete } = deps(0, null, async () => {
    throw new Error('down');
  });
  d.syncAvailableModels.mockRejectedValueOnce(new Error('sync'));
  runStartupSync(d);
  await vi.advanceTimersByTimeAsync(1500);
  expect(complete).toEqual([false, true]);
  expect(warn).toHaveBeenCalledWith('[OrchestrationBar] Model sync on startup (non-blocking):', expect.any(Error));
  warn.mockRestore();
});

test('cancelling drops a pending sync', async () => {
  const { d, complete } = deps(0, null);
  const cancel = runStartupSync(d);
  await vi.advanceTimersByTimeAsync(500);
  cancel();
  await vi.advanceTimersByTimeAsync(5000);
  expect(d.syncAvailableModels).not.toHaveBeenCalled();
  expect(complete).toEqual([false]);
});

test.each([
  [null, false, null, 'checking'],
  [false, true, null, 'down'],
  [true, false, null, 'preparing'],
  [true, true, null, 'ready'],
  [true, true, 'disk full', 'degraded'],
  [true, false, 'disk full', 'degraded'],
  [false, true, 'disk full', 'down'],
  [null, true, 'disk full', 'checking'],
] as const)('readiness of backend %s, start-up %s, degraded %s is %s', (available, complete, degraded, state) => {
  expect(serviceReadiness(available, complete, false, degraded)).toBe(state);
});

test.each([null, false, true] as const)(
  'another program on the port is told whatever the backend state (%s)',
  (available) => {
    expect(serviceReadiness(available, true, true)).toBe('foreign');
  },
);
