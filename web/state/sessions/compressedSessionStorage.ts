// The session store's value in local storage: its map of meta-only entries, compressed.
// The same value holds the storage adapter's fallback copies, so a write keeps them.
import type { StateStorage } from 'zustand/middleware';
import { formatTurnIndexAnalysis, analyzeTurnIndexes } from '@core/debate/turnMetrics';
import { sessionMapWriter } from '@core/sessions/mapWriter';
import { sessionStorageAdapter } from '@core/sessions/sessionStorageAdapter';
import {
  decodeStoredValue,
  isPlainJson,
  isQuotaError,
  isRecord,
  readSnapshotMap,
  setAsideUnreadable,
  SESSION_SNAPSHOTS_KEY,
} from '@core/sessions/storageCodec';
import { useUiStore } from '@state/frame/useUiStore';

const TAG = '[SessionStore]';

/** Set when the value found at start-up could not be read, so the first write keeps it aside. */
let unreadableAtStart = false;

export function markStoredValueUnreadable(): void {
  unreadableAtStart = true;
}

/** Ids whose bulky part lives only in the snapshot map, by the index. */
function idsKeptInLocalStorage(): Set<string> {
  const ids = new Set<string>();
  for (const meta of Object.values(sessionStorageAdapter.loadAllMetas())) {
    if (meta.storageBackend === 'localstorage' || meta.storageBackend === 'localstorage-truncated') ids.add(meta.id);
  }
  return ids;
}

function hasTurns(entry: unknown): boolean {
  return isRecord(entry) && Array.isArray(entry.turns) && entry.turns.length > 0;
}

/** More than the meta-only form: turns, analyses or strategy state (a session may have analyses only). */
function holdsContent(entry: unknown): boolean {
  if (!isRecord(entry)) return false;
  const analyses = entry.syntheses;
  return (
    hasTurns(entry) || (Array.isArray(analyses) && analyses.length > 0) || entry.strategy_specific_state !== undefined
  );
}

/**
 * Carries the adapter's whole or truncated copies over into the value about to be
 * written; the in-memory map only knows their meta-only form.
 */
function withFallbackCopies(envelope: Record<string, unknown>): Record<string, unknown> | null {
  const localIds = idsKeptInLocalStorage();
  const needsRead = localIds.size > 0 || unreadableAtStart;
  if (!needsRead) return null;
  const stored = readSnapshotMap();
  if (stored.status === 'unreadable') {
    if (!setAsideUnreadable(SESSION_SNAPSHOTS_KEY, stored.raw)) {
      throw new Error('Stored sessions cannot be read and could not be kept aside');
    }
    unreadableAtStart = false;
    return null;
  }
  unreadableAtStart = false;
  if (stored.status !== 'ok' || localIds.size === 0) return null;
  const state = isRecord(envelope.state) ? envelope.state : {};
  const sessions = isRecord(state.sessions) ? { ...state.sessions } : {};
  let carried = 0;
  for (const id of localIds) {
    const copy = stored.envelope.state.sessions[id];
    if (holdsContent(copy) && !holdsContent(sessions[id])) {
      sessions[id] = copy;
      carried += 1;
    }
  }
  return carried > 0 ? { ...envelope, state: { ...state, sessions } } : null;
}

function logWrite(envelope: Record<string, unknown>, text: string, written: string): void {
  try {
    const state = isRecord(envelope.state) ? envelope.state : {};
    const sessions = (isRecord(state.sessions) ? state.sessions : {}) as Record<string, { turns?: [] }>;
    const withTurns = Object.entries(sessions).filter(([, s]) => hasTurns(s));
    console.debug(`${TAG} WRITE`, {
      sessions: Object.keys(sessions).length,
      jsonChars: text.length,
      storedChars: written.length,
      ratio: text.length > 0 ? Number((written.length / text.length).toFixed(3)) : 1,
      turnIndexes: withTurns
        .slice(0, 5)
        .map(([id, s]) => `${id}: ${formatTurnIndexAnalysis(analyzeTurnIndexes(s.turns))}`),
    });
  } catch {
    /* logging only */
  }
}

export const compressedSessionStorage: StateStorage = {
  getItem(name) {
    const raw = sessionMapWriter.pendingText(name) ?? localStorage.getItem(name);
    if (raw === null) return null;
    let text: string = raw;
    if (!isPlainJson(raw)) {
      const decoded = decodeStoredValue(raw);
      if (decoded === null) console.warn(`${TAG} DECOMPRESS_NULL_OR_EMPTY: handing on the raw value`);
      else text = decoded;
    }
    try {
      JSON.parse(text);
    } catch {
      markStoredValueUnreadable();
    }
    console.debug(`${TAG} READ`, { storedChars: raw.length, jsonChars: text.length });
    return text;
  },

  setItem(name, value) {
    let envelope: Record<string, unknown>;
    try {
      const parsed: unknown = JSON.parse(value);
      if (!isRecord(parsed)) throw new Error('Session store value is not an object');
      envelope = parsed;
    } catch (error) {
      console.error(`${TAG} Refusing to write a value that is not JSON:`, error);
      throw error;
    }
    const merged = withFallbackCopies(envelope);
    const text = merged ? JSON.stringify(merged) : value;
    // Compressed off the page thread where it can be; see `sessionMapWritten`.
    return sessionMapWriter.write(name, text, (compressed) => storeValue(name, merged ?? envelope, text, compressed));
  },

  removeItem(name) {
    sessionMapWriter.cancel(name);
    localStorage.removeItem(name);
  },
};

function storeValue(name: string, envelope: Record<string, unknown>, text: string, compressed: string | null): void {
  if (compressed === null) console.warn(`${TAG} COMPRESS_NULL_OR_EMPTY: writing plain JSON`);
  const toWrite = compressed ?? text;
  let written = toWrite;
  try {
    localStorage.setItem(name, toWrite);
  } catch (error) {
    if (isQuotaError(error)) {
      console.error(`${TAG} SETITEM_QUOTA_ERROR:`, error);
      throw error;
    }
    console.error(`${TAG} SETITEM_ERROR:`, error);
    localStorage.setItem(name, text);
    written = text;
    console.warn(`${TAG} FALLBACK_NO_COMPRESSION: Save succeeded without compression`);
  }
  const readBack = localStorage.getItem(name);
  if (readBack === null || readBack.length !== written.length) {
    console.error(`${TAG} WRITE_VERIFICATION_FAILED`, { expected: written.length, found: readBack?.length ?? null });
  }
  logWrite(envelope, text, written);
}

/**
 * Settles once the store's last map write has reached local storage (at once where
 * writes are done on the page thread); rejects with its error, a quota error included.
 */
export function sessionMapWritten(): Promise<void> {
  return sessionMapWriter.settled(SESSION_SNAPSHOTS_KEY);
}

// The program is closing: what waits for its compression is stored now.
useUiStore.subscribe((state, previous) => {
  if (state.isClosing && !previous.isClosing) sessionMapWriter.flush();
});
