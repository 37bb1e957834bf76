import { invokeNative, isDesktopShell } from '@core/native';
import { getServiceOrigin } from '@core/service/address';
import { abortAfterPageTime } from '@core/service/pageTime';
import { checkService, fetchService, isServiceUsable } from '@core/service/trust';
import { useUiStore } from './useUiStore';

export const HEALTH_POLL_INTERVAL_MS = 3000;
/** Each request of a probe must answer within this time. */
export const HEALTH_PROBE_TIMEOUT_MS = 2000;
/** How long the native supervisor waits for the service's port before it gives up. */
export const SERVICE_STARTUP_WINDOW_MS = 90_000;
/** Session storage: the service answered once in this page session (it survives a reload). */
export const SERVICE_SEEN_KEY = 'quillastro-service-seen';

export interface HealthPollingOptions {
  intervalMs?: number;
  startupWindowMs?: number;
}

function readSeen(): boolean {
  try {
    return globalThis.sessionStorage?.getItem(SERVICE_SEEN_KEY) === '1';
  } catch {
    return false;
  }
}

function writeSeen(): void {
  try {
    globalThis.sessionStorage?.setItem(SERVICE_SEEN_KEY, '1');
  } catch {
    // only shortens the next page's start-up grace
  }
}

/**
 * Probes the service at once and then every 3 s, never two probes at a time,
 * keeping `backendAvailable` current. A return from down to up bumps the
 * recovery tick so that the start-up sync runs again.
 *
 * A failed probe counts as "down" only once the service answered before in this
 * page session, or once the supervisor's start-up window has passed since polling
 * began; until then `backendAvailable` stays null ("checking"), since the service
 * is started alongside the page and takes a moment to listen. A probe that met
 * another program on the port counts as "down" at once.
 */
export function startHealthPolling(
  probe: () => Promise<boolean>,
  { intervalMs = HEALTH_POLL_INTERVAL_MS, startupWindowMs = SERVICE_STARTUP_WINDOW_MS }: HealthPollingOptions = {},
): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const startedAt = Date.now();
  let seen = readSeen();

  const tick = async () => {
    let available: boolean;
    try {
      available = await probe();
    } catch {
      available = false;
    }
    if (stopped) return;
    const store = useUiStore.getState();
    const previous = store.backendAvailable;
    if (available && !seen) {
      seen = true;
      writeSeen();
    }
    // Another program answering on the port is known at once: no service is
    // starting there, and a "checking" shown meanwhile would animate for nothing.
    const startingUp = !seen && previous !== true && !store.serviceForeign && Date.now() - startedAt < startupWindowMs;
    if (!startingUp && previous !== available) store.setBackendAvailable(available);
    if (previous === false && available) store.incrementBackendRecoveryTick();
    timer = setTimeout(tick, intervalMs);
  };

  void tick();
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}

/** The service's health answer as the run's credential opens it: its status and why it is degraded. */
async function readHealth(origin: string): Promise<Record<string, unknown> | null> {
  const controller = new AbortController();
  const cancelTimeout = abortAfterPageTime(controller, HEALTH_PROBE_TIMEOUT_MS);
  try {
    const response = await fetchService(
      origin,
      { method: 'GET', url: `${origin}/health`, signal: controller.signal },
      HEALTH_PROBE_TIMEOUT_MS,
    );
    if (response.status < 200 || response.status >= 300) return null;
    const body: unknown = await response.json().catch(() => null);
    return body && typeof body === 'object' && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
  } catch {
    return null;
  } finally {
    cancelTimeout();
  }
}

/**
 * One health probe: in the shell the service first proves it holds the run's
 * secret (another program on the port counts as no service and is recorded as
 * such), then its health is read with a credential, which alone tells whether
 * it can keep sessions; that state is recorded as well.
 */
export async function probeService(): Promise<boolean> {
  const origin = getServiceOrigin();
  const store = useUiStore.getState();
  const check = await checkService(origin, HEALTH_PROBE_TIMEOUT_MS);
  store.setServiceForeign(check === 'foreign');
  if (!isServiceUsable(check)) return false;
  const health = await readHealth(origin);
  if (health === null) return false;
  const degraded = health.status === 'degraded';
  store.setServiceDegraded(degraded ? (typeof health.reason === 'string' ? health.reason : '') : null);
  return true;
}

/** The core's command that relaunches the service at once. */
export const RETRY_SERVICE_COMMAND = 'retry_backend';
export const RETRY_PROBES = 6;
export const RETRY_PAUSE_MS = 1000;

/**
 * The page's Retry. In the shell it first asks the core to relaunch the
 * service at once: once its quick relaunches are used up the supervisor only
 * tries again at a slow pace, and after another program left the port it
 * looks only every few seconds. Then it probes until the service answers (a
 * fresh launch takes a moment to listen), at most `RETRY_PROBES` times.
 * A return from down counts as a recovery, as it does for the polling.
 */
export async function retryService(probe: () => Promise<boolean> = probeService): Promise<boolean> {
  const wasDown = useUiStore.getState().backendAvailable === false;
  if (isDesktopShell()) {
    try {
      await invokeNative(RETRY_SERVICE_COMMAND);
    } catch (error) {
      console.warn('[retryService] the core did not take the request:', error);
    }
  }
  let available = false;
  for (let attempt = 1; attempt <= RETRY_PROBES && !available; attempt++) {
    if (attempt > 1) await new Promise((resolve) => setTimeout(resolve, RETRY_PAUSE_MS));
    try {
      available = await probe();
    } catch {
      available = false;
    }
  }
  const store = useUiStore.getState();
  store.setBackendAvailable(available);
  if (available && wasDown) store.incrementBackendRecoveryTick();
  return available;
}
