// The session-storage calls that the frame makes at start-up, in one place so
// that each is wired to the session layer in one line.
import { runSessionMigration as runMigration } from '../sessions/migration';
import { getStorageUsage as measureStorageUsage, invalidateStorageUsageCache as dropUsageCache } from '../sessions/storageUsage';
import type { StorageUsage } from '../sessions/types';
import { useMetricsStore } from '../sessions/useMetricsStore';
import { useSessionStore } from '../sessions/useSessionStore';

export function invalidateStorageUsageCache(): void {
  dropUsageCache();
}

export function recalculateGlobalMetrics(): void {
  useMetricsStore.getState().recalculateGlobalMetrics();
}

export async function runSessionMigration(): Promise<void> {
  await runMigration();
}

/** Resolves with the number of sessions whose turn lists were removed. */
export async function cleanupOrphanedTurns(): Promise<number> {
  return useSessionStore.getState().cleanupOrphanedTurns();
}

/** Never rejects. */
export async function getStorageUsage(force = false): Promise<StorageUsage | null> {
  return measureStorageUsage(force);
}
