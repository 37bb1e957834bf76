import { inShellWithSecret, json, serviceHolding, SHELL_SECRET, stubFetch } from '@core/service/testing';
import {
  probeService,
  RETRY_PAUSE_MS,
  RETRY_PROBES,
  RETRY_SERVICE_COMMAND,
  retryService,
  SERVICE_SEEN_KEY,
  startHealthPolling,
} from './healthPolling';
import { useUiStore } from './useUiStore';

beforeEach(() => {
  vi.useFakeTimers();
  sessionStorage.clear();
  useUiStore.setState({ backendAvailable: null, backendRecoveryTick: 0, serviceForeign: false });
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
  await vi.advanceTimersByTimeAsync(100_000);
  stop();
  expect(useUiStore.getState().backendAvailable).toBe(false);
  expect(maxInFlight).toBe(1);
});

describe('start-up: "checking" until the service answers or the supervisor\'s window has passed', () => {
  /** Every value `backendAvailable` takes, in order. */
  function recordStates(): Array<boolean | null> {
    const seen: Array<boolean | null> = [];
    useUiStore.subscribe((s, before) => {
      if (s.backendAvailable !== before.backendAvailable) seen.push(s.backendAvailable);
    });
    return seen;
  }

  test('another program on the port is told at once, not after the window', async () => {
    inShellWithSecret();
    const fetchMock = stubFetch();
    fetchMock.mockImplementation(serviceHolding(null)); // answers, proves nothing
    const states = recordStates();
    const stop = startHealthPolling(probeService);
    await vi.advanceTimersByTimeAsync(0);
    expect(useUiStore.getState()).toMatchObject({ serviceForeign: true, backendAvailable: false });
    fetchMock.mockImplementation(serviceHolding(SHELL_SECRET)); // it left; the service came
    await vi.advanceTimersByTimeAsync(3000);
    await vi.waitFor(() => expect(useUiStore.getState().backendAvailable).toBe(true)); // the proof's crypto runs
    stop();
    expect(states).toEqual([false, true]);
    expect(useUiStore.getState()).toMatchObject({ serviceForeign: false, backendRecoveryTick: 1 });
    delete window.__QUILLASTRO_BRIDGE__;
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  test('a service that starts listening after 5 s is never reported down', async () => {
    const states = recordStates();
    const t0 = Date.now();
    const stop = startHealthPolling(async () => Date.now() - t0 >= 5000);
    await vi.advanceTimersByTimeAsync(4000);
    expect(useUiStore.getState().backendAvailable).toBeNull();
    await vi.advanceTimersByTimeAsync(3000);
    stop();
    expect(states).toEqual([true]);
    expect(useUiStore.getState().backendRecoveryTick).toBe(0);
    expect(sessionStorage.getItem(SERVICE_SEEN_KEY)).toBe('1');
  });

  test.each([
    { window: 90_000, checkingAt: 89_000, downBy: 93_000 },
    { window: 10_000, checkingAt: 9_000, downBy: 12_000 },
  ])(
    'a service that never answers is down only after the $window ms window',
    async ({ window, checkingAt, downBy }) => {
      const stop = startHealthPolling(async () => false, { startupWindowMs: window });
      await vi.advanceTimersByTimeAsync(checkingAt);
      expect(useUiStore.getState().backendAvailable).toBeNull();
      await vi.advanceTimersByTimeAsync(downBy - checkingAt);
      stop();
      expect(useUiStore.getState().backendAvailable).toBe(false);
    },
  );

  test('after a reload of a page that saw the service, a failed probe is down at once', async () => {
    sessionStorage.setItem(SERVICE_SEEN_KEY, '1');
    const stop = startHealthPolling(async () => false);
    await vi.advanceTimersByTimeAsync(0);
    stop();
    expect(useUiStore.getState().backendAvailable).toBe(false);
  });
});

describe('Retry', () => {
  afterEach(() => {
    delete window.__QUILLASTRO_BRIDGE__;
  });

  test.each([
    { label: 'in the shell, the core relaunches the service first', inShell: true },
    { label: 'outside the shell, it only probes', inShell: false },
  ])('$label, then it probes until the fresh service answers', async ({ inShell }) => {
    const order: string[] = [];
    if (inShell)
      window.__QUILLASTRO_BRIDGE__ = {
        invoke: vi.fn(async (command: string) => {
          order.push(command);
          return null;
        }),
      };
    useUiStore.setState({ backendAvailable: false });
    // The relaunched service listens from the third probe on.
    const answers = [false, false, true];
    const probe = vi.fn(async () => {
      order.push('probe');
      return answers.shift() ?? true;
    });
    const retried = retryService(probe);
    await vi.advanceTimersByTimeAsync(2 * RETRY_PAUSE_MS);
    expect(await retried).toBe(true);
    expect(order).toEqual([...(inShell ? [RETRY_SERVICE_COMMAND] : []), 'probe', 'probe', 'probe']);
    expect(useUiStore.getState()).toMatchObject({ backendAvailable: true, backendRecoveryTick: 1 });
  });

  test('a service that stays away is still down after the last probe', async () => {
    useUiStore.setState({ backendAvailable: false });
    const probe = vi.fn(async () => false);
    const retried = retryService(probe);
    await vi.advanceTimersByTimeAsync(RETRY_PROBES * RETRY_PAUSE_MS);
    expect(await retried).toBe(false);
    expect(probe).toHaveBeenCalledTimes(RETRY_PROBES);
    expect(useUiStore.getState()).toMatchObject({ backendAvailable: false, backendRecoveryTick: 0 });
  });
});

describe('a probe in the shell: the proof first, then the health read with the secret', () => {
  const REASON = 'stockage des sessions impossible en écriture (OSError: [Errno 28] No space left on device)';

  afterEach(() => {
    delete window.__QUILLASTRO_BRIDGE__;
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  test.each<[string, string | null, unknown, boolean, string | null, boolean]>([
    ['a degraded service', SHELL_SECRET, { status: 'degraded', reason: REASON }, true, REASON, false],
    ['a healthy service', SHELL_SECRET, { status: 'ok' }, true, null, false],
    ['another program on the port', null, { status: 'degraded', reason: REASON }, false, null, true],
  ])('%s', async (_label, secret, health, available, degraded, foreign) => {
    vi.useRealTimers();
    inShellWithSecret();
    useUiStore.setState({ serviceDegraded: null, serviceForeign: false });
    const asked: Array<string | undefined> = [];
    stubFetch().mockImplementation(
      serviceHolding(secret, async (_url, init) => {
        asked.push(new Headers(init.headers).get('authorization') ?? undefined);
        return json(health);
      }),
    );
    expect(await probeService()).toBe(available);
    expect(useUiStore.getState()).toMatchObject({ serviceDegraded: degraded, serviceForeign: foreign });
    // Whether the service can keep sessions is asked with a credential only, and never of a stranger.
    expect(asked).toEqual(foreign ? [] : [expect.stringMatching(/^Quillastro \d+\.[0-9a-f]+\.[0-9a-f]+$/)]);
  });
});
