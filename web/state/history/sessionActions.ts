// Renaming, deleting and importing a session from the history. A session may be
// held by the session store and by the metrics store of earlier versions: each
// action reaches both, so that a row never comes back from the other one.
import { EncodedJson } from '@core/service/http';
import { restoreEncodedSession, restoreSession } from '@core/service/sessions';
import type { RestoreSessionResponse } from '@core/service/types';
import {
  ImportRefusal,
  importModeAfterRestore,
  LEGACY_STRATEGY_ID,
  newImportedSessionId,
  prepareImportedSession,
  type ImportResult,
  type PreparedImport,
} from '@core/history/importSnapshot';
import { readImportFile } from '@core/history/importFile';
import { stateToRestore } from '@core/history/importRead';
import { MAX_WHOLE_SNAPSHOT_CHARS, sessionStorageAdapter } from '@core/sessions/sessionStorageAdapter';
import type { SessionSnapshot } from '@core/sessions/types';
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

/**
 * Deletes a session from the history. Rejects, leaving it listed and stored, when
 * storage still holds it (a full disk): what the page says is what a restart finds.
 */
export async function deleteHistorySession(id: string): Promise<void> {
  if (inSessionStore(id)) await useSessionStore.getState().deleteSession(id);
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
 * Without the database a session is kept whole in local storage only below a size;
 * past it the adapter keeps its last turns, which an import must not do.
 */
async function refuseWhatCannotBeStoredWhole(session: SessionSnapshot): Promise<void> {
  if (await sessionStorageAdapter.isIndexedDBAvailable()) return;
  const chars = JSON.stringify(session).length;
  if (chars < MAX_WHOLE_SNAPSHOT_CHARS) return;
  throw new ImportRefusal(
    `Import refusé: la base de données du navigateur est indisponible et la session (${chars} caractères) ` +
      `dépasse ce que le stockage local garde en entier (${MAX_WHOLE_SNAPSHOT_CHARS} caractères). Rien n'a été enregistré.`,
  );
}

/** Why the stored session is not the whole session, or null when it is. */
function partlyStored(session: SessionSnapshot): string | null {
  const meta = sessionStorageAdapter.loadAllMetas()[session.id];
  if (!meta) return "la session n'a pas été enregistrée";
  const kept = meta.turnsStoredCount;
  if (meta.storageBackend === 'localstorage-truncated' || kept !== session.turns.length) {
    return `seuls ${kept} tours sur ${session.turns.length} ont pu être enregistrés (base de données du navigateur indisponible)`;
  }
  return null;
}

/** Why the database refused a session that went to local storage instead, or null. */
function databaseRefusalOf(id: string): string | null {
  if (sessionStorageAdapter.loadAllMetas()[id]?.storageBackend === 'indexeddb') return null;
  const refusal = sessionStorageAdapter.databaseRefusal(id);
  if (refusal === undefined) return null;
  const { name, message } = (refusal ?? {}) as { name?: unknown; message?: unknown };
  return typeof message === 'string' && message ? message : String(name ?? refusal);
}

/** What an import that did not reach storage whole left: its entry, its copies. */
async function removeUnsavedImport(id: string): Promise<void> {
  try {
    await useSessionStore.getState().deleteSession(id);
  } catch (cleanupError) {
    // The database refused its delete as it refused its payload: what lists it goes all the same.
    console.warn(`${TAG} Unsaved import: only its entries removed:`, cleanupError);
    sessionStorageAdapter.forgetIndexEntries([id]);
    useSessionStore.setState((s) => ({
      sessions: Object.fromEntries(Object.entries(s.sessions).filter(([key]) => key !== id)),
    }));
  }
}

/**
 * Stores a snapshot file as a new session and restores it on the service.
 * Rejects with the refusal's text when the file is not accepted, and when the
 * session could not be stored whole; nothing stays stored then.
 */
export async function importSessionSnapshot(data: unknown): Promise<ImportResult> {
  const prepared = prepareImportedSession(data, newImportId(), new Date());
  const { session } = prepared;
  // The service knows no strategy "unknown": such a session is only kept and shown.
  const restore =
    session.strategyId === LEGACY_STRATEGY_ID
      ? null
      : () => restoreSession(session.id, session.strategyId, session.turns, stateToRestore(session));
  return storeImport(prepared, restore);
}

/**
 * The same for the bytes of a chosen file. They are read, checked and the restore
 * encoded in a worker, so that a file of tens of megabytes does not hold the page.
 */
export async function importSessionFile(bytes: ArrayBuffer): Promise<ImportResult> {
  const { prepared, restoreBody } = await readImportFile(bytes, newImportId(), new Date());
  return storeImport(prepared, restoreBody ? () => restoreEncodedSession(new EncodedJson(restoreBody)) : null);
}

function newImportId(): string {
  return newImportedSessionId((candidate) => inSessionStore(candidate) || inMetricsStore(candidate));
}

async function storeImport(
  prepared: PreparedImport,
  restore: (() => Promise<RestoreSessionResponse>) | null,
): Promise<ImportResult> {
  const { session } = prepared;
  const id = session.id;
  await refuseWhatCannotBeStoredWhole(session);

  resetSessionViewStores();

  try {
    await useSessionStore.getState().saveSession(session);
  } catch (error) {
    await removeUnsavedImport(id);
    const reason = error instanceof Error ? error.message : String(error);
    throw new Error(`La session importée n'a pas pu être enregistrée: ${reason}`, { cause: error });
  }
  const missing = partlyStored(session);
  if (missing) {
    await removeUnsavedImport(id);
    throw new ImportRefusal(`Import refusé: ${missing}. Rien n'a été enregistré.`);
  }
  // As every save: a copy in local storage after the database refused it is not
  // trusted (a full disk loses it without a word), so the import is not taken.
  const refusal = databaseRefusalOf(id);
  if (refusal) {
    await removeUnsavedImport(id);
    const reason = refusal.replace(/\.$/, '');
    throw new Error(`La session importée n'a pas pu être enregistrée: ${reason}. Rien n'a été enregistré.`);
  }

  let reply: RestoreSessionResponse | null = null;
  if (restore) {
    try {
      reply = await restore();
    } catch (error) {
      console.warn(`${TAG} Imported session kept locally; restore on the service failed:`, error);
    }
  }
  return { sessionId: id, mode: importModeAfterRestore(prepared, reply) };
}
