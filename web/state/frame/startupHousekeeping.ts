import { getStorageUsage, invalidateStorageUsageCache } from '@core/sessions/storageUsage';
import type { StorageUsage } from '@core/sessions/types';
import { cleanupOrphanedTurns, runSessionMigration } from '@state/sessions/migration';
import { reconcileStoredSessions } from '@state/sessions/reconcile';
import { useMetricsStore } from '@state/sessions/useMetricsStore';
import { useUiStore } from './useUiStore';

export interface HousekeepingSteps {
  invalidateStorageUsageCache: () => void;
  /** The list of stored sessions in line with what storage holds; never rejects. */
  reconcileStoredSessions: () => Promise<void>;
  recalculateGlobalMetrics: () => void;
  runSessionMigration: () => Promise<void>;
  /** Resolves with the number of sessions whose turn lists were removed. */
  cleanupOrphanedTurns: () => Promise<number>;
  /** Never rejects. */
  getStorageUsage: (force?: boolean) => Promise<StorageUsage | null>;
}

const housekeeping: HousekeepingSteps = {
  invalidateStorageUsageCache,
  reconcileStoredSessions: () =>
    reconcileStoredSessions().catch((error) => console.error('[App] Error while checking stored sessions:', error)),
  recalculateGlobalMetrics: () => useMetricsStore.getState().recalculateGlobalMetrics(),
  runSessionMigration,
  cleanupOrphanedTurns,
  getStorageUsage,
};

export const STARTUP_DELAYS_MS = Object.freeze({ metrics: 100, migration: 200, cleanup: 800 });

/**
 * Start-up housekeeping after the root has mounted: drop the storage-usage
 * cache and check the stored sessions' list at once, then three one-shot steps.
 * Each failure is logged and never stops the next step. Returns a cancel
 * function for an unmount before they fire.
 */
export function startStartupHousekeeping(steps: HousekeepingSteps = housekeeping): () => void {
  try {
    steps.invalidateStorageUsageCache();
  } catch (error) {
    console.error('[App] Error while dropping the storage usage cache:', error);
  }
  void steps.reconcileStoredSessions();
  const timers = [
    setTimeout(() => {
      try {
        steps.recalculateGlobalMetrics();
      } catch (error) {
        console.error('[App] Error while recalculating global metrics:', error);
      }
    }, STARTUP_DELAYS_MS.metrics),
    setTimeout(() => {
      Promise.resolve()
        .then(() => steps.runSessionMigration())
        .catch((error) => console.error('[App] Error while migrating sessions:', error));
    }, STARTUP_DELAYS_MS.migration),
    setTimeout(() => {
      void (async () => {
        try {
          const removed = await steps.cleanupOrphanedTurns();
          if (removed > 0) steps.invalidateStorageUsageCache();
        } catch (error) {
          console.error('[App] Error while cleaning orphaned turns:', error);
        }
        try {
          useUiStore.getState().setStorageUsage(await steps.getStorageUsage(true));
        } catch (error) {
          console.error('[App] Error while computing storage usage:', error);
        }
      })();
    }, STARTUP_DELAYS_MS.cleanup),
  ];
  return () => timers.forEach(clearTimeout);
}
