import { useUiStore } from './useUiStore';

export const HEALTH_POLL_INTERVAL_MS = 3000;

/**
 * Probes the service at once and then every 3 s, never two probes at a time,
 * keeping `backendAvailable` current. A return from down to up bumps the
 * recovery tick so that the start-up sync runs again.
 */
export function startHealthPolling(probe: () => Promise<boolean>, intervalMs = HEALTH_POLL_INTERVAL_MS): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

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
    if (previous !== available) store.setBackendAvailable(available);
    if (previous === false && available) store.incrementBackendRecoveryTick();
    timer = setTimeout(tick, intervalMs);
  };

  void tick();
  return () => {
    stopped = true;
    clearTimeout(timer);
  };
}
