// How session values are laid out in local storage, and how they are read back.
import { compressValue, decodeStoredValue, isPlainJson } from './compression';
import { sessionMapWriter } from './mapWriter';
import { isRecord } from './records';

export { compressValue, decodeStoredValue, isPlainJson, isRecord };

export const SESSION_SNAPSHOTS_KEY = 'quillastro-session-snapshots';
export const SESSION_METAS_KEY = 'quillastro-session-metas';
/** Where a value that could not be read is kept instead of being destroyed. */
export const UNREADABLE_SUFFIX = '-unreadable';

export interface SnapshotMapEnvelope {
  state: { sessions: Record<string, unknown> };
  version: number;
}

export function isQuotaError(error: unknown): boolean {
  if (!error || typeof error !== 'object') return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  return name === 'QuotaExceededError' || (typeof message === 'string' && message.toLowerCase().includes('quota'));
}

export type SnapshotMapRead =
  | { status: 'missing' }
  | { status: 'unreadable'; raw: string }
  | { status: 'ok'; envelope: SnapshotMapEnvelope; compressed: boolean };

/** Reads the map as last written: a value still waiting for its compression counts as written. */
export function readSnapshotMap(storage: Storage = localStorage): SnapshotMapRead {
  const pending = storage === globalThis.localStorage ? sessionMapWriter.pendingText(SESSION_SNAPSHOTS_KEY) : null;
  if (pending !== null) return parseSnapshotMap(pending, pending, true);
  const raw = storage.getItem(SESSION_SNAPSHOTS_KEY);
  if (raw === null) return { status: 'missing' };
  const text = decodeStoredValue(raw);
  if (text === null) return { status: 'unreadable', raw };
  return parseSnapshotMap(text, raw, !isPlainJson(raw));
}

function parseSnapshotMap(text: string, raw: string, compressed: boolean): SnapshotMapRead {
  try {
    const parsed: unknown = JSON.parse(text);
    if (!isRecord(parsed)) return { status: 'unreadable', raw };
    const state = isRecord(parsed.state) ? parsed.state : {};
    const sessions = isRecord(state.sessions) ? state.sessions : {};
    const version = typeof parsed.version === 'number' ? parsed.version : 1;
    return { status: 'ok', envelope: { ...parsed, state: { ...state, sessions }, version }, compressed };
  } catch {
    return { status: 'unreadable', raw };
  }
}

export function emptySnapshotMap(): SnapshotMapEnvelope {
  return { state: { sessions: {} }, version: 1 };
}

/**
 * Writes the map compressed when asked to and compression gives something, else plain.
 * A compressed write of the page's map is compressed off the page thread when it can
 * be (then a failed write is logged, not thrown); a write error other than the quota
 * is followed by a plain write.
 */
export function writeSnapshotMap(
  envelope: SnapshotMapEnvelope,
  compressed: boolean,
  storage: Storage = localStorage,
): void {
  const text = JSON.stringify(envelope);
  if (storage !== globalThis.localStorage) {
    storage.setItem(SESSION_SNAPSHOTS_KEY, compressed ? (compressValue(text) ?? text) : text);
    return;
  }
  if (!compressed) {
    sessionMapWriter.cancel(SESSION_SNAPSHOTS_KEY);
    storage.setItem(SESSION_SNAPSHOTS_KEY, text);
    return;
  }
  const writing = sessionMapWriter.write(SESSION_SNAPSHOTS_KEY, text, (value) => {
    try {
      storage.setItem(SESSION_SNAPSHOTS_KEY, value ?? text);
    } catch (error) {
      if (value === null || isQuotaError(error)) throw error;
      storage.setItem(SESSION_SNAPSHOTS_KEY, text);
    }
  });
  writing?.catch((error: unknown) => console.error('[SessionStorageAdapter] Map write failed:', error));
}

/**
 * Moves a value that cannot be read out of the way of a writer that must replace it,
 * so that the sessions it may still hold are not destroyed. Gives false when the copy
 * could not be kept; the caller then leaves the original alone.
 */
export function setAsideUnreadable(key: string, raw: string, storage: Storage = localStorage): boolean {
  try {
    storage.setItem(key + UNREADABLE_SUFFIX, raw);
    console.warn(`[SessionStorageAdapter] Unreadable value of "${key}" kept under "${key}${UNREADABLE_SUFFIX}"`);
    return true;
  } catch (error) {
    console.error(`[SessionStorageAdapter] Could not keep the unreadable value of "${key}":`, error);
    return false;
  }
}
