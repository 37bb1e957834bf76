import { startHealthPolling } from './healthPolling';
import { useUiStore } from './useUiStore';

beforeEach(() => {
  vi.useFakeTimers();
  useUiStore.setState({ backendAvailable: null, backendRecoveryTick: 0 });
});
afterEach(() => vi.useRealTimers());

test('probes every 3 s, tracks availability and counts recoveries from down only', async () => {
  const answers = [true, false, false, true, true];
  const probe = vi.fn(async () => answers.shift() ?? true);
  const stop = startHealthPolling(probe);
  await vi.advanceTimersByTimeAsync(0);
  expect(useUiStore.getState()).toMatchObject({ backendAvailable: true, backendRecoveryTick: 0 }); // null -> up is no recovery
  await vi.advanceTimersByTimeAsync(3000);
  expect(useUiStore.getState().backendAvailable).toBe(false);
  await vi.advanceTimersByTimeAsync(6000);
  expect(useUiStore.getState()).toMatchObject({ backendAvailable: true, backendRecoveryTick: 1 });
  await vi.advanceTimersByTimeAsync(3000);
  expect(useUiStore.getState().backendRecoveryTick).toBe(1);
  stop();
  const calls = probe.mock.calls.length;
  await vi.advanceTimersByTimeAsync(30_000);
  expect(probe.mock.calls.length).toBe(calls);
});

test('a probe that throws counts as down, and probes never overlap', async () => {
  let inFlight = 0;
  let maxInFlight = 0;
  const probe = vi.fn(async () => {
    inFlight++;
    maxInFlight = Math.max(maxInFlight, inFlight);
    await new Promise((r) => setTimeout(r, 5000)); // slower than the interval
    inFlight--;
    throw new Error('network');
  });
  const stop = startHealthPolling(probe);
  await vi.advanceTimersByTimeAsync(20_000);
  stop();
  expect(useUiStore.getState().backendAvailable).toBe(false);
  expect(maxInFlight).toBe(1);
});
