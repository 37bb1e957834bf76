// The session store's map in local storage, one value per session, so that a save
// writes its own session's entry whatever else is stored, and a write that has
// returned is stored (nothing waits for the rest of the map to be compressed).
//
// Earlier versions kept the whole map as one value under the snapshots key; that
// value is still read, and each session's own value wins over its entry there
// unless that entry is newer (written by an earlier version since). The store no
// longer rewrites that value: it holds what earlier versions left and the storage
// adapter's fallback copies, and its entries are removed when the store drops them.
import { compressValue, decodeStoredValue } from './compression';
import { forgetDecodedAhead, SESSION_ENTRY_PREFIX, takeDecodedAhead } from './entryDecoding';
import { sessionMapWriter } from './mapWriter';
import { isRecord } from './records';
import {
  isQuotaError,
  readSnapshotMap,
  SESSION_SNAPSHOTS_KEY,
  setAsideUnreadable,
  writeSnapshotMap,
  type SnapshotMapRead,
} from './storageCodec';

const TAG = '[SessionStore]';

export { SESSION_ENTRY_PREFIX };
/** Entries up to this JSON length are compressed on the page thread (well under a millisecond); longer ones in the worker. */
export const ENTRY_COMPRESSED_ON_PAGE_MAX = 32_768;

export const sessionEntryKey = (id: string): string => SESSION_ENTRY_PREFIX + id;

export interface PersistedSessionMap {
  state: { sessions: Record<string, unknown> };
  version: number;
}

function updatedAtOf(entry: unknown): string {
  return isRecord(entry) && typeof entry.updatedAt === 'string' ? entry.updatedAt : '';
}

/** One session's own entry, or null when it has none or it cannot be read. */
export function readSessionEntry(id: string, storage: Storage = localStorage): Record<string, unknown> | null {
  const key = sessionEntryKey(id);
  const raw = sessionMapWriter.pendingText(key) ?? storage.getItem(key);
  if (raw === null) return null;
  const ahead = takeDecodedAhead(key, raw);
  const text = ahead === undefined ? decodeStoredValue(raw) : ahead;
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return isRecord(value) && value.id === id ? value : null;
  } catch {
    return null;
  }
}

function ownEntryIds(storage: Storage): string[] {
  const ids: string[] = [];
  for (let i = 0; i < storage.length; i += 1) {
    const key = storage.key(i);
    if (key?.startsWith(SESSION_ENTRY_PREFIX)) ids.push(key.slice(SESSION_ENTRY_PREFIX.length));
  }
  return ids;
}

/**
 * The store's map: the shared value of earlier versions with each session's own
 * entry over it (the newer of the two when both exist). Entries that cannot be
 * read are skipped and left where they are.
 */
export function readSessionMap(storage: Storage = localStorage): {
  shared: SnapshotMapRead;
  map: PersistedSessionMap | null;
} {
  const shared = readSnapshotMap(storage);
  // No prototype: an id read from storage is only ever a key.
  const sessions: Record<string, unknown> = Object.assign(
    Object.create(null) as Record<string, unknown>,
    shared.status === 'ok' ? shared.envelope.state.sessions : {},
  );
  let found = shared.status === 'ok';
  for (const id of ownEntryIds(storage)) {
    const entry = readSessionEntry(id, storage);
    if (!entry) {
      console.warn(`${TAG} Unreadable map entry left in place:`, id);
      continue;
    }
    found = true;
    const earlier = sessions[id];
    if (!isRecord(earlier) || updatedAtOf(entry) >= updatedAtOf(earlier)) sessions[id] = entry;
  }
  if (!found) return { shared, map: null };
  const version = shared.status === 'ok' ? shared.envelope.version : 1;
  return { shared, map: { state: { sessions }, version } };
}

/**
 * Writes the store's map by difference with what it last wrote: each entry that
 * changed (a new object) gets its own value, each entry gone loses it. The cost of
 * a write is that of the entries it changes.
 */
export class SessionMapEntries {
  /** Per session, the entry object last read or written. */
  private known = new Map<string, unknown>();
  /** Ids whose entry is (also) in the shared value of earlier versions. */
  private inShared = new Set<string>();
  private sharedUnreadable: string | null = null;
  private sharedVersion = 1;

  /** `storage` defaults to the page's local storage, looked up when first used. */
  constructor(private readonly given?: Storage) {}

  private get storage(): Storage {
    return this.given ?? localStorage;
  }

  /** Reads the map at start-up and remembers it, so that the next write changes only what differs. */
  read(): PersistedSessionMap | null {
    const { shared, map } = readSessionMap(this.storage);
    forgetDecodedAhead();
    this.known = new Map(Object.entries(map?.state.sessions ?? {}));
    this.inShared = new Set(shared.status === 'ok' ? Object.keys(shared.envelope.state.sessions) : []);
    this.sharedUnreadable = shared.status === 'unreadable' ? shared.raw : null;
    this.sharedVersion = shared.status === 'ok' ? shared.envelope.version : 1;
    return map;
  }

  /**
   * Stores what changed since the last read or write. A quota error of an entry
   * written at once is thrown (the caller frees space); an entry compressed in the
   * worker settles through `written`.
   */
  write(map: PersistedSessionMap): void {
    const sessions = map.state.sessions;
    this.keepUnreadableAside();
    if (map.version !== this.sharedVersion && this.inShared.size > 0) this.rewriteSharedVersion(map.version);
    // Freed space first: the writes that follow may need it.
    this.remove([...this.known.keys()].filter((id) => !Object.hasOwn(sessions, id)));
    for (const [id, entry] of Object.entries(sessions)) {
      if (this.known.has(id) && this.known.get(id) === entry) continue;
      this.writeEntry(id, entry);
      this.known.set(id, entry);
    }
  }

  /** Settles once the entry of `id` (every entry without an id) is stored; rejects with the failure. */
  written(id?: string): Promise<void> {
    return id === undefined ? sessionMapWriter.settledAll() : sessionMapWriter.settled(sessionEntryKey(id));
  }

  /** Removes every entry of the store; the shared value is left to the storage adapter. */
  clear(): void {
    this.remove([...this.known.keys()]);
  }

  private writeEntry(id: string, entry: unknown): void {
    const key = sessionEntryKey(id);
    const text = JSON.stringify(entry);
    const store = (compressed: string | null) => this.store(key, text, compressed);
    if (text.length <= ENTRY_COMPRESSED_ON_PAGE_MAX) {
      sessionMapWriter.cancel(key);
      store(compressValue(text));
      return;
    }
    const writing = sessionMapWriter.write(key, text, store);
    writing?.catch((error: unknown) => console.error(`${TAG} Map entry not stored:`, id, error));
  }

  /** Stores one value; a write error other than the quota is followed by a plain write. */
  private store(key: string, text: string, compressed: string | null): void {
    const value = compressed ?? text;
    try {
      this.storage.setItem(key, value);
    } catch (error) {
      if (isQuotaError(error) || compressed === null) {
        console.error(`${TAG} SETITEM_${isQuotaError(error) ? 'QUOTA_' : ''}ERROR:`, error);
        throw error;
      }
      console.error(`${TAG} SETITEM_ERROR:`, error);
      this.storage.setItem(key, text);
      console.warn(`${TAG} FALLBACK_NO_COMPRESSION: Save succeeded without compression`);
      return;
    }
    if (this.storage.getItem(key)?.length !== value.length) {
      console.error(`${TAG} WRITE_VERIFICATION_FAILED`, { key, expected: value.length });
    }
  }

  private remove(ids: string[]): void {
    const shared: string[] = [];
    for (const id of ids) {
      const key = sessionEntryKey(id);
      sessionMapWriter.cancel(key);
      this.storage.removeItem(key);
      this.known.delete(id);
      if (this.inShared.delete(id)) shared.push(id);
    }
    if (shared.length > 0) this.removeFromShared(shared);
  }

  /** Entries left by an earlier version go too, so that they do not come back at the next start. */
  private removeFromShared(ids: string[]): void {
    try {
      const read = readSnapshotMap(this.storage);
      if (read.status !== 'ok') return;
      const sessions = read.envelope.state.sessions;
      const present = ids.filter((id) => Object.hasOwn(sessions, id));
      if (present.length === 0) return;
      for (const id of present) delete sessions[id];
      writeSnapshotMap(read.envelope, read.compressed, this.storage);
    } catch (error) {
      console.error(`${TAG} Entries of an earlier version not removed:`, ids, error);
    }
  }

  /** A value of another version is taken over and written back once under the store's version. */
  private rewriteSharedVersion(version: number): void {
    const read = readSnapshotMap(this.storage);
    if (read.status === 'ok') writeSnapshotMap({ ...read.envelope, version }, read.compressed, this.storage);
    this.sharedVersion = version;
  }

  /** A shared value that could not be read is moved aside once, so that the adapter may write a new one. */
  private keepUnreadableAside(): void {
    const raw = this.sharedUnreadable;
    if (raw === null) return;
    if (this.storage.getItem(SESSION_SNAPSHOTS_KEY) !== raw) {
      this.sharedUnreadable = null;
      return;
    }
    if (!setAsideUnreadable(SESSION_SNAPSHOTS_KEY, raw, this.storage)) {
      throw new Error('Stored sessions cannot be read and could not be kept aside');
    }
    this.storage.removeItem(SESSION_SNAPSHOTS_KEY);
    this.sharedUnreadable = null;
  }
}
