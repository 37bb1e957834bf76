import { startStartupHousekeeping } from './startupHousekeeping';
import { useUiStore } from './useUiStore';

function steps(overrides: Partial<Parameters<typeof startStartupHousekeeping>[0]> = {}) {
  return {
    invalidateStorageUsageCache: vi.fn(),
    reconcileStoredSessions: vi.fn(async () => {}),
    recalculateGlobalMetrics: vi.fn(),
    runSessionMigration: vi.fn(async () => {}),
    cleanupOrphanedTurns: vi.fn(async () => 0),
    getStorageUsage: vi.fn(async () => ({ localStorage: { used: 1 }, total: null }) as never),
    ...overrides,
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  useUiStore.setState({ storageUsage: null });
});
afterEach(() => vi.useRealTimers());

test('runs each step at its time and stores the forced usage', async () => {
  const s = steps({ cleanupOrphanedTurns: vi.fn(async () => 2) });
  startStartupHousekeeping(s);
  expect(s.invalidateStorageUsageCache).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(99);
  expect(s.recalculateGlobalMetrics).not.toHaveBeenCalled();
  await vi.advanceTimersByTimeAsync(1);
  expect(s.recalculateGlobalMetrics).toHaveBeenCalledTimes(1);
  await vi.advanceTimersByTimeAsync(100);
  expect(s.runSessionMigration).toHaveBeenCalledTimes(1);
  expect(s.cleanupOrphanedTurns).not.toHaveBeenCalled();
  await vi.advanceTimersByTimeAsync(600);
  expect(s.cleanupOrphanedTurns).toHaveBeenCalledTimes(1);
  expect(s.invalidateStorageUsageCache).toHaveBeenCalledTimes(2); // turns were removed
  expect(s.getStorageUsage).toHaveBeenCalledWith(true);
  expect(useUiStore.getState().storageUsage).toEqual({ localStorage: { used: 1 }, total: null });
});

test('failures are logged and never stop the next step', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  const s = steps({
    recalculateGlobalMetrics: vi.fn(() => {
      throw new Error('metrics');
    }),
    runSessionMigration: vi.fn(async () => {
      throw new Error('migration');
    }),
    cleanupOrphanedTurns: vi.fn(async () => {
      throw new Error('cleanup');
    }),
  });
  startStartupHousekeeping(s);
  await vi.advanceTimersByTimeAsync(800);
  expect(error).toHaveBeenCalledWith('[App] Error while migrating sessions:', expect.any(Error));
  expect(s.invalidateStorageUsageCache).toHaveBeenCalledTimes(1); // nothing removed
  expect(s.getStorageUsage).toHaveBeenCalledWith(true);
  expect(useUiStore.getState().storageUsage).not.toBeNull();
  error.mockRestore();
});

test('an unmount before the timers fire cancels them', async () => {
  const s = steps();
  const cancel = startStartupHousekeeping(s);
  await vi.advanceTimersByTimeAsync(150);
  cancel();
  await vi.advanceTimersByTimeAsync(2000);
  expect(s.recalculateGlobalMetrics).toHaveBeenCalledTimes(1);
  expect(s.runSessionMigration).not.toHaveBeenCalled();
  expect(s.cleanupOrphanedTurns).not.toHaveBeenCalled();
});
