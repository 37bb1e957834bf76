// How session values are laid out in local storage, and how they are read back.
import { compressToUTF16, decompressFromUTF16 } from 'lz-string';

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

export function isPlainJson(raw: string): boolean {
  return raw.startsWith('{') || raw.startsWith('[');
}

/** Plain JSON as it is; anything else decompressed; null when that gives nothing. */
export function decodeStoredValue(raw: string): string | null {
  if (isPlainJson(raw)) return raw;
  try {
    const text = decompressFromUTF16(raw);
    return text ? text : null;
  } catch {
    return null;
  }
}

/**
 * Compressed form of a JSON text, or null when the plain text must be written:
 * compression gave nothing, or its output would be mistaken for plain JSON.
 */
export function compressValue(text: string): string | null {
  const compressed = compressToUTF16(text);
  return compressed && !isPlainJson(compressed) ? compressed : null;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export type SnapshotMapRead =
  | { status: 'missing' }
  | { status: 'unreadable'; raw: string }
  | { status: 'ok'; envelope: SnapshotMapEnvelope; compressed: boolean };

export function readSnapshotMap(storage: Storage = localStorage): SnapshotMapRead {
  const raw = storage.getItem(SESSION_SNAPSHOTS_KEY);
  if (raw === null) return { status: 'missing' };
  const text = decodeStoredValue(raw);
  if (text === null) return { status: 'unreadable', raw };
  try {
    const parsed: unknown = JSON.parse(text);
    if (!isRecord(parsed)) return { status: 'unreadable', raw };
    const state = isRecord(parsed.state) ? parsed.state : {};
    const sessions = isRecord(state.sessions) ? state.sessions : {};
    const version = typeof parsed.version === 'number' ? parsed.version : 1;
    return {
      status: 'ok',
      envelope: { ...parsed, state: { ...state, sessions }, version },
      compressed: !isPlainJson(raw),
    };
  } catch {
    return { status: 'unreadable', raw };
  }
}

export function emptySnapshotMap(): SnapshotMapEnvelope {
  return { state: { sessions: {} }, version: 1 };
}

/** Writes the map compressed when asked to and compression gives something, else plain. */
export function writeSnapshotMap(envelope: SnapshotMapEnvelope, compressed: boolean, storage: Storage = localStorage): void {
  const text = JSON.stringify(envelope);
  const value = compressed ? (compressValue(text) ?? text) : text;
  storage.setItem(SESSION_SNAPSHOTS_KEY, value);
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
