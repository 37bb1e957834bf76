export const MODEL_SYNC_MAX_AGE_MS = 21_600_000;
export const STARTUP_SYNC_DELAY_MS = 1500;

export interface StartupSyncDeps {
  recoveryTick: number;
  fetchStrategyList: () => Promise<unknown>;
  getLastModelSync: () => number | null;
  syncAvailableModels: () => Promise<void>;
  setStartupComplete: (complete: boolean) => void;
  now?: () => number;
}

/**
 * One start-up run of the orchestration bar: ask for the strategy list, then
 * sync the model lists after 1.5 s when the service came back or the last sync
 * is missing or at least 6 hours old. Returns a cancel for a pending sync.
 */
export function runStartupSync(deps: StartupSyncDeps): () => void {
  const now = deps.now ?? Date.now;
  let cancelled = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let answered = false;

  deps.setStartupComplete(false);
  const afterStrategies = () => {
    if (cancelled || answered) return;
    answered = true;
    const last = deps.getLastModelSync();
    const due = deps.recoveryTick > 0 || last === null || now() - last >= MODEL_SYNC_MAX_AGE_MS;
    if (!due) {
      deps.setStartupComplete(true);
      return;
    }
    timer = setTimeout(() => {
      Promise.resolve()
        .then(() => deps.syncAvailableModels())
        .catch((error) => console.warn('[OrchestrationBar] Model sync on startup (non-blocking):', error))
        .finally(() => {
          if (!cancelled) deps.setStartupComplete(true);
        });
    }, STARTUP_SYNC_DELAY_MS);
  };
  Promise.resolve()
    .then(() => deps.fetchStrategyList())
    .then(afterStrategies, afterStrategies);

  return () => {
    cancelled = true;
    clearTimeout(timer);
  };
}

export type ServiceReadiness = 'checking' | 'down' | 'foreign' | 'preparing' | 'ready' | 'degraded';

/** `serviceDegraded`: why the service says it cannot keep sessions, null while it can. */
export function serviceReadiness(
  backendAvailable: boolean | null,
  isStartupComplete: boolean,
  serviceForeign = false,
  serviceDegraded: string | null = null,
): ServiceReadiness {
  // Told at once, even while the service may still be starting.
  if (serviceForeign) return 'foreign';
  if (backendAvailable === null) return 'checking';
  if (!backendAvailable) return 'down';
  if (serviceDegraded !== null) return 'degraded';
  return isStartupComplete ? 'ready' : 'preparing';
}
