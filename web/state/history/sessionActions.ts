// Renaming, deleting and importing a session from the history. A session may be
// held by the session store and by the metrics store of earlier versions: each
// action reaches both, so that a row never comes back from the other one.
import { restoreSession } from '@core/service/sessions';
import type { RestoreSessionResponse } from '@core/service/types';
import {
  importModeAfterRestore,
  newImportedSessionId,
  prepareImportedSession,
  type ImportResult,
} from '@core/history/importSnapshot';
import { getStorageUsage, invalidateStorageUsageCache } from '@core/sessions/storageUsage';
import { useUiStore } from '@state/frame/useUiStore';
import { useMetricsStore } from '@state/sessions/useMetricsStore';
import { useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import { useSessionStore } from '@state/sessions/useSessionStore';
import { resetSessionViewStores } from '@state/views/sessionViewStores';

const TAG = '[SessionHistory]';
export const USAGE_REFRESH_DELAY_MS = 200;

/** Drops the usage cache, measures again (forced) and stores the figures; a failure keeps the shown value. */
export async function recomputeStorageUsage(): Promise<void> {
  try {
    invalidateStorageUsageCache();
    useUiStore.getState().setStorageUsage(await getStorageUsage(true));
  } catch (error) {
    console.warn(`${TAG} Storage usage not measured:`, error);
  }
}

function inSessionStore(id: string): boolean {
  return useSessionStore.getState().getSession(id) !== undefined;
}

function inMetricsStore(id: string): boolean {
  return useMetricsStore.getState().getSession(id) !== undefined;
}

export function renameHistorySession(id: string, title: string): void {
  if (inSessionStore(id)) useSessionStore.getState().renameSession(id, title);
  if (inMetricsStore(id)) useMetricsStore.getState().updateSession(id, { title: title.trim() });
}

export function deleteHistorySession(id: string): void {
  if (inSessionStore(id)) useSessionStore.getState().deleteSession(id);
  if (inMetricsStore(id)) {
    useMetricsStore.getState().deleteSession(id);
    try {
      useOrchestrationStore.getState().deleteSessionTurns(id);
    } catch (error) {
      console.warn(`${TAG} Turns of the deleted session not removed:`, error);
    }
    invalidateStorageUsageCache();
    setTimeout(() => void recomputeStorageUsage(), USAGE_REFRESH_DELAY_MS);
  }
  resetSessionViewStores(id);
}

/**
 * Stores a snapshot file as a new session and restores it on the service.
 * Rejects with the refusal's text when the file is not accepted, and when the
 * session could not be stored; nothing stays stored then.
 */
export async function importSessionSnapshot(data: unknown): Promise<ImportResult> {
  const id = newImportedSessionId((candidate) => inSessionStore(candidate) || inMetricsStore(candidate));
  const prepared = prepareImportedSession(data, id, new Date());
  const { session } = prepared;

  resetSessionViewStores();

  try {
    await useSessionStore.getState().saveSession(session);
  } catch (error) {
    try {
      useSessionStore.getState().deleteSession(id);
    } catch (cleanupError) {
      console.warn(`${TAG} Unsaved import not removed:`, cleanupError);
    }
    const reason = error instanceof Error ? error.message : String(error);
    throw new Error(`La session importée n'a pas pu être enregistrée: ${reason}`, { cause: error });
  }

  let reply: RestoreSessionResponse | null = null;
  const state = session.strategy_specific_state as Record<string, unknown> | undefined;
  try {
    reply = await restoreSession(
      id,
      session.strategyId,
      session.turns,
      state && Object.keys(state).length > 0 ? state : undefined,
    );
  } catch (error) {
    console.warn(`${TAG} Imported session kept locally; restore on the service failed:`, error);
  }
  return { sessionId: id, mode: importModeAfterRestore(prepared, reply) };
}
