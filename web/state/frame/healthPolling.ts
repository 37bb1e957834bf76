import { getServiceOrigin } from '@core/service/address';
import { checkService, isServiceUsable } from '@core/service/trust';
import { useUiStore } from './useUiStore';

export const HEALTH_POLL_INTERVAL_MS = 3000;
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
 * is started alongside the page and takes a moment to listen.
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
    const startingUp = !seen && previous !== true && Date.now() - startedAt < startupWindowMs;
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

/**
 * One health probe that proves the service holds the run's secret (in the
 * shell) and records whether another program holds the port instead; such a
 * listener counts as no service.
 */
export async function probeService(): Promise<boolean> {
  const check = await checkService(getServiceOrigin());
  useUiStore.getState().setServiceForeign(check === 'foreign');
  return isServiceUsable(check);
}
