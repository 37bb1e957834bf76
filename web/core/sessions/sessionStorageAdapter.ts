// Puts sessions into the web view's storage and reads them back: the index entry in
// local storage, the bulky part in IndexedDB, local storage as the fallback.
import type { Turn } from '@core/service/types';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { analyzeTurnIndexes } from '@core/debate/turnMetrics';
import {
  emptySnapshotMap,
  isRecord,
  readSnapshotMap,
  SESSION_METAS_KEY,
  SESSION_SNAPSHOTS_KEY,
  setAsideUnreadable,
  UNREADABLE_SUFFIX,
  writeSnapshotMap,
} from './storageCodec';
import { readSessionEntry } from './sessionMapEntries';
import { turnData } from './turnData';
import { openSessionDatabase, SESSION_DB } from './turnWork';
import type { PerModelTotals, SessionMeta, SessionPayload, SessionSnapshot, StorageBackend } from './types';

const TAG = '[SessionStorageAdapter]';
export const MAX_WHOLE_SNAPSHOT_CHARS = 4_500_000;
export const TRUNCATED_TURN_COUNT = 50;

function debateModeOfLevel(level: number | null): string {
  if (level === null) return 'balanced';
  const clamped = Math.min(1, Math.max(0, level));
  if (clamped <= 0.1) return 'convergent';
  if (clamped <= 0.375) return 'constructive';
  if (clamped <= 0.625) return 'balanced';
  if (clamped <= 0.875) return 'critical';
  return 'refutative';
}

/** Sessions that stored a numeric divergence get the matching debate mode and a new `updatedAt`. */
export function migrateDivergenceToDebateMode(snapshot: SessionSnapshot): SessionSnapshot {
  const config = snapshot?.config;
  if (!isRecord(config) || !('divergenceLevel' in config) || 'debateMode' in config) return snapshot;
  const level = typeof config.divergenceLevel === 'number' ? config.divergenceLevel : null;
  return {
    ...snapshot,
    config: { ...config, debateMode: debateModeOfLevel(level) },
    updatedAt: new Date().toISOString(),
  };
}

/** A snapshot with the index entry's scalars, empty per-model maps and the given bulky part. */
export function snapshotFromMeta(
  meta: SessionMeta,
  bulk: Pick<SessionSnapshot, 'turnCount' | 'turns' | 'config'> & Partial<SessionSnapshot>,
): SessionSnapshot {
  return {
    id: meta.id,
    title: meta.title,
    createdAt: meta.createdAt,
    updatedAt: meta.updatedAt,
    strategyId: meta.strategyId,
    tokens_total: meta.tokens_total,
    tokens_in: meta.tokens_in,
    tokens_out: meta.tokens_out,
    cost_total: meta.cost_total,
    latency_total: meta.latency_total,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    ...bulk,
  };
}

export function countDebateTurns(turns: readonly Turn[] | undefined): number {
  return Array.isArray(turns) ? turns.filter((t) => !isSynthesisPseudoTurn(t)).length : 0;
}

function storedTurnFigures(turns: readonly Turn[]) {
  const analysis = analyzeTurnIndexes(turns);
  return {
    turnsStoredCount: analysis.count,
    isTruncated: analysis.hasGaps,
    turnIndexRangeStored: analysis.turnIndexRange,
  };
}

export function byUpdatedAtDesc(a: { updatedAt?: string }, b: { updatedAt?: string }): number {
  const x = a.updatedAt ?? '';
  const y = b.updatedAt ?? '';
  return x < y ? 1 : x > y ? -1 : 0;
}

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

function isInvalidStateError(error: unknown): boolean {
  return !!error && typeof error === 'object' && (error as { name?: unknown }).name === 'InvalidStateError';
}

/** The JSON text of the object that starts at `start` ("{"), or null when it does not close. */
function objectTextAt(raw: string, start: number): string | null {
  let depth = 0;
  let inString = false;
  for (let i = start; i < raw.length; i += 1) {
    const c = raw[i];
    if (inString) {
      if (c === '\\') i += 1;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === '{') depth += 1;
    else if (c === '}') {
      depth -= 1;
      if (depth === 0) return raw.slice(start, i + 1);
    }
  }
  return null;
}

/**
 * The entry of one id in an object text that does not parse as a whole: a value
 * spoilt elsewhere in the text leaves the entries around it readable.
 */
export function salvageEntry(raw: string, id: string): Record<string, unknown> | null {
  const key = JSON.stringify(id);
  for (let at = raw.indexOf(key); at !== -1; at = raw.indexOf(key, at + 1)) {
    const rest = /^\s*:\s*\{/.exec(raw.slice(at + key.length, at + key.length + 64));
    if (!rest) continue;
    const text = objectTextAt(raw, at + key.length + rest[0].length - 1);
    if (text === null) continue;
    try {
      const value: unknown = JSON.parse(text);
      if (isRecord(value) && value.id === id) return value;
    } catch {
      // not this occurrence
    }
  }
  return null;
}

const isNumberMap = (value: unknown): value is Record<string, number> =>
  isRecord(value) && Object.values(value).every((v) => typeof v === 'number');

/** The per-model maps, the pin and the tags of a snapshot or payload, where they are well formed. */
function keptExtras(source: Partial<PerModelTotals> & { is_pinned?: unknown; tags?: unknown }) {
  const extras: Partial<PerModelTotals> & { is_pinned?: boolean; tags?: string[] } = {};
  if (isNumberMap(source.tokens_per_model)) extras.tokens_per_model = source.tokens_per_model;
  if (isNumberMap(source.cost_per_model)) extras.cost_per_model = source.cost_per_model;
  if (isNumberMap(source.latency_per_model)) extras.latency_per_model = source.latency_per_model;
  if (typeof source.is_pinned === 'boolean') extras.is_pinned = source.is_pinned;
  if (Array.isArray(source.tags)) extras.tags = source.tags.filter((tag): tag is string => typeof tag === 'string');
  return extras;
}

/**
 * The database record of a session. Besides the bulky part it keeps the per-model
 * maps, the pin and the tags, which the index entry has no room for; readers of
 * earlier versions ignore these fields.
 */
function payloadOf(snapshot: SessionSnapshot, turns: Turn[]): Omit<SessionPayload, 'id'> {
  return {
    turns,
    strategy_specific_state: snapshot.strategy_specific_state,
    config: snapshot.config,
    syntheses: snapshot.syntheses,
    ...keptExtras(snapshot),
  };
}

function transactionDone(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
  });
}

export class SessionStorageAdapter {
  readonly dbName = SESSION_DB.name;
  readonly dbVersion = SESSION_DB.version;
  readonly storeName = SESSION_DB.store;
  readonly metasKey = SESSION_METAS_KEY;
  readonly snapshotsKey = SESSION_SNAPSHOTS_KEY;
  db: IDBDatabase | null = null;
  private openRequest: Promise<IDBDatabase> | null = null;
  /** Per session, how many deletes have started: a save that began before one gives way. */
  private readonly deletions = new Map<string, number>();
  /** Per session, the end of its last queued database work, so saves and deletes land in order. */
  private readonly queues = new Map<string, Promise<void>>();
  /** why the database refused a session's last save (its copy went to local storage) */
  private readonly databaseRefusals = new Map<string, unknown>();

  initDB(): Promise<IDBDatabase> {
    if (this.db) return Promise.resolve(this.db);
    if (this.openRequest) return this.openRequest;
    this.openRequest = openSessionDatabase()
      .then((db) => {
        // The browser may close the connection (storage cleared, a crash of its database
        // process); the next call then opens a new one instead of failing for the whole run.
        db.onclose = () => this.forgetConnection(db);
        this.db = db;
        return db;
      })
      .catch((error: unknown) => {
        // The failed request stays cached: the database counts as unavailable for this run.
        console.error(`${TAG} IndexedDB unavailable:`, error);
        throw error;
      });
    return this.openRequest;
  }

  private forgetConnection(db: IDBDatabase): void {
    if (this.db !== db) return;
    console.warn(`${TAG} IndexedDB connection closed; reopening on the next use`);
    this.db = null;
    this.openRequest = null;
  }

  /** A transaction on the payload store, on a new connection when the current one was closed. */
  private async transaction(mode: IDBTransactionMode): Promise<IDBTransaction> {
    const db = await this.initDB();
    try {
      return db.transaction(this.storeName, mode);
    } catch (error) {
      if (!isInvalidStateError(error)) throw error;
      this.forgetConnection(db);
      return (await this.initDB()).transaction(this.storeName, mode);
    }
  }

  private deletionsOf(id: string): number {
    return this.deletions.get(id) ?? 0;
  }

  /** Runs `task` after the database work already queued for the session. */
  private queued<T>(id: string, task: () => Promise<T>): Promise<T> {
    const run = (this.queues.get(id) ?? Promise.resolve()).then(task);
    const settled = run.then(
      () => undefined,
      () => undefined,
    );
    this.queues.set(id, settled);
    void settled.then(() => {
      if (this.queues.get(id) === settled) this.queues.delete(id);
    });
    return run;
  }

  isIndexedDBAvailable(): Promise<boolean> {
    return this.initDB().then(
      () => true,
      () => false,
    );
  }

  // ---- index entries ----

  /** The raw metas object, or 'unreadable' when a stored value does not parse. */
  private readMetasRaw(): Record<string, unknown> | 'unreadable' {
    const raw = localStorage.getItem(this.metasKey);
    if (raw === null) return {};
    try {
      const parsed: unknown = JSON.parse(raw);
      return isRecord(parsed) ? parsed : 'unreadable';
    } catch {
      return 'unreadable';
    }
  }

  loadAllMetas(): Record<string, SessionMeta> {
    const raw = this.readMetasRaw();
    if (raw === 'unreadable') return {};
    // An entry that is not a record is skipped, not allowed to spoil the others.
    return Object.fromEntries(Object.entries(raw).filter(([, v]) => isRecord(v))) as Record<string, SessionMeta>;
  }

  private writeMetas(mutate: (metas: Record<string, unknown>) => void): void {
    let metas = this.readMetasRaw();
    if (metas === 'unreadable') {
      const raw = localStorage.getItem(this.metasKey) ?? '';
      if (!setAsideUnreadable(this.metasKey, raw)) throw new Error('Unreadable session index could not be kept');
      metas = {};
    }
    mutate(metas);
    localStorage.setItem(this.metasKey, JSON.stringify(metas));
  }

  saveMeta(meta: SessionMeta): void {
    try {
      this.writeMetas((metas) => {
        metas[meta.id] = meta;
      });
    } catch (error) {
      console.error(`${TAG} Error while saving metadata:`, error);
      throw error;
    }
  }

  updateMeta(id: string, patch: Partial<SessionMeta>): boolean {
    const now = new Date().toISOString();
    let patched = false;
    const existing = this.loadAllMetas()[id];
    if (existing) {
      try {
        this.writeMetas((metas) => {
          metas[id] = { ...existing, ...patch, updatedAt: now, lastSavedAt: now };
        });
        patched = true;
      } catch (error) {
        console.error(`${TAG} Error while saving metadata:`, error);
      }
    }
    const legacyPatched = this.updateLegacySnapshotFields(id, patch, now);
    if (!patched && !legacyPatched) console.warn(`${TAG} UPDATE_META_NOT_FOUND`, id);
    return patched || legacyPatched;
  }

  updateLegacySnapshotFields(id: string, patch: Record<string, unknown>, timestamp: string): boolean {
    try {
      const read = readSnapshotMap();
      if (read.status !== 'ok') return false;
      const entry = read.envelope.state.sessions[id];
      if (!isRecord(entry)) return false;
      read.envelope.state.sessions[id] = { ...entry, ...patch, updatedAt: timestamp };
      writeSnapshotMap(read.envelope, read.compressed);
      return true;
    } catch (error) {
      console.error(`${TAG} Error while patching the snapshot map:`, error);
      return false;
    }
  }

  // ---- database payloads ----

  /**
   * Written by the turn worker where it runs: copying a long session into the
   * database holds the thread that does it for a long time, and the worker is
   * sent only what it does not hold already.
   */
  async savePayloadToIndexedDB(id: string, payload: Omit<SessionPayload, 'id'>): Promise<void> {
    if (await turnData.put(id, payload)) return;
    const tx = await this.transaction('readwrite');
    const done = transactionDone(tx);
    tx.objectStore(this.storeName).put({ ...payload, id });
    await done;
    turnData.wroteHere(id, payload);
  }

  async loadPayloadFromIndexedDB(id: string): Promise<Omit<SessionPayload, 'id'> | null> {
    try {
      await this.initDB();
    } catch {
      return null;
    }
    const tx = await this.transaction('readonly');
    const record = await requestResult<SessionPayload | undefined>(tx.objectStore(this.storeName).get(id));
    if (!record) return null;
    const { id: _key, ...payload } = record;
    // The next write sends only what differs from it, unless a write may be landing meanwhile.
    if (!this.isWriting(id)) turnData.readHere(id, payload);
    return payload;
  }

  // ---- snapshots ----

  private buildMeta(snapshot: SessionSnapshot, backend: StorageBackend, turns: readonly Turn[]): SessionMeta {
    const turnCount = countDebateTurns(snapshot.turns);
    return {
      id: snapshot.id,
      title: snapshot.title,
      createdAt: snapshot.createdAt,
      updatedAt: snapshot.updatedAt,
      strategyId: snapshot.strategyId,
      tokens_total: snapshot.tokens_total ?? 0,
      tokens_in: snapshot.tokens_in ?? 0,
      tokens_out: snapshot.tokens_out ?? 0,
      cost_total: snapshot.cost_total ?? 0,
      latency_total: snapshot.latency_total ?? 0,
      turnCount,
      turnCountTotal: turnCount,
      storageBackend: backend,
      compressionUsed: false,
      ...storedTurnFigures(turns),
      lastSavedAt: new Date().toISOString(),
    };
  }

  /** The copy a fallback left in the snapshot map is stale once the database holds the session. */
  private dropFallbackCopy(id: string): void {
    try {
      const read = readSnapshotMap();
      if (read.status !== 'ok' || !Object.hasOwn(read.envelope.state.sessions, id)) return;
      delete read.envelope.state.sessions[id];
      writeSnapshotMap(read.envelope, read.compressed);
    } catch (error) {
      console.warn(`${TAG} Stale fallback copy not removed:`, id, error);
    }
  }

  /** Adds a copy to the snapshot map; an unreadable map fails rather than being replaced. */
  private putInSnapshotMap(copy: SessionSnapshot): void {
    const read = readSnapshotMap();
    if (read.status === 'unreadable') throw new Error('Snapshot map cannot be read');
    const envelope = read.status === 'ok' ? read.envelope : emptySnapshotMap();
    envelope.state.sessions[copy.id] = copy;
    writeSnapshotMap(envelope, false);
  }

  /**
   * Saves of one session run in the order they were asked for. A delete asked for
   * while a save is under way wins: the save stops before its next write.
   */
  saveSnapshot(snapshot: SessionSnapshot): Promise<void> {
    const deletionsAtStart = this.deletionsOf(snapshot.id);
    return this.queued(snapshot.id, () => this.saveSnapshotNow(snapshot, deletionsAtStart));
  }

  private async saveSnapshotNow(snapshot: SessionSnapshot, deletionsAtStart: number): Promise<void> {
    const turns = Array.isArray(snapshot.turns) ? snapshot.turns : [];
    const deleted = () => {
      if (this.deletionsOf(snapshot.id) === deletionsAtStart) return false;
      console.warn(`${TAG} Session deleted while it was being saved; save dropped`, snapshot.id);
      return true;
    };
    if (deleted()) return;

    if (await this.isIndexedDBAvailable()) {
      try {
        await this.savePayloadToIndexedDB(snapshot.id, payloadOf(snapshot, turns));
        // The delete queued behind this save removes the payload just written.
        if (deleted()) return;
        const before = this.loadAllMetas()[snapshot.id]?.storageBackend;
        this.saveMeta(this.buildMeta(snapshot, 'indexeddb', turns));
        if (before === 'localstorage' || before === 'localstorage-truncated') this.dropFallbackCopy(snapshot.id);
        this.databaseRefusals.delete(snapshot.id);
        return;
      } catch (error) {
        console.warn(`${TAG} IndexedDB failed, falling back to localStorage:`, error);
        this.databaseRefusals.set(snapshot.id, error);
      }
    }
    if (deleted()) return;

    try {
      if (JSON.stringify(snapshot).length < MAX_WHOLE_SNAPSHOT_CHARS) {
        this.putInSnapshotMap(snapshot);
        this.saveMeta(this.buildMeta(snapshot, 'localstorage', turns));
        return;
      }
      console.warn(`${TAG} Snapshot too large for full localStorage, truncation required`);
    } catch (error) {
      console.warn(`${TAG} Whole copy not stored:`, error);
    }

    try {
      const kept = turns.slice(-TRUNCATED_TURN_COUNT);
      this.putInSnapshotMap({ ...snapshot, turns: kept, turnCount: kept.length });
      this.saveMeta({ ...this.buildMeta(snapshot, 'localstorage-truncated', kept), isTruncated: true });
      console.warn(`${TAG} SAVE_SUCCESS (TRUNCATED)`, {
        turnsBefore: turns.length,
        turnsAfter: kept.length,
        turnsLost: turns.length - kept.length,
      });
    } catch (error) {
      console.error(`${TAG} Failure even after truncation:`, error);
      throw error;
    }
  }

  /** Why the database refused the session's last save, when it did. */
  databaseRefusal(id: string): unknown {
    return this.databaseRefusals.get(id);
  }

  /** The index entry of an id in a set-aside unreadable index, where it can still be read. */
  private setAsideMeta(id: string): SessionMeta | undefined {
    try {
      const raw = localStorage.getItem(this.metasKey + UNREADABLE_SUFFIX);
      if (!raw) return undefined;
      let entry: unknown;
      try {
        const parsed: unknown = JSON.parse(raw);
        entry = isRecord(parsed) ? parsed[id] : undefined;
      } catch {
        entry = salvageEntry(raw, id);
      }
      return isRecord(entry) && typeof entry.storageBackend === 'string'
        ? (entry as unknown as SessionMeta)
        : undefined;
    } catch {
      return undefined;
    }
  }

  async loadSnapshot(id: string): Promise<SessionSnapshot | null> {
    const meta = this.loadAllMetas()[id] ?? this.setAsideMeta(id);
    if (!meta) return this.loadWithoutMeta(id);
    if (meta.storageBackend !== 'indexeddb') return this.loadSnapshotLegacy(id);
    const payload = await this.loadPayloadFromIndexedDB(id);
    if (!payload) return this.loadSnapshotLegacy(id);
    const turns = Array.isArray(payload.turns) ? payload.turns : [];
    // The session's count of turns; its analyses are stored records, not turns.
    return snapshotFromMeta(meta, {
      turnCount: countDebateTurns(turns),
      turns,
      config: payload.config ?? {},
      strategy_specific_state: payload.strategy_specific_state,
      syntheses: payload.syntheses,
      ...keptExtras(payload),
    });
  }

  /**
   * No index entry (the index was lost or set aside): a whole copy in the snapshot map,
   * else the payload in the database by id, with the scalars of the map's entry.
   */
  private async loadWithoutMeta(id: string): Promise<SessionSnapshot | null> {
    const legacy = this.loadSnapshotLegacy(id);
    const holdsContent = (s: SessionSnapshot | null) =>
      !!s && ((Array.isArray(s.turns) && s.turns.length > 0) || (Array.isArray(s.syntheses) && s.syntheses.length > 0));
    if (holdsContent(legacy)) return legacy;
    const payload = await this.loadPayloadFromIndexedDB(id);
    if (!payload) return legacy;
    const turns = Array.isArray(payload.turns) ? payload.turns : [];
    const base: Partial<SessionSnapshot> = legacy ?? (readSessionEntry(id) as Partial<SessionSnapshot> | null) ?? {};
    const now = new Date().toISOString();
    const n = (v: unknown) => (typeof v === 'number' ? v : 0);
    return {
      id,
      title: base.title ?? '',
      createdAt: base.createdAt ?? now,
      updatedAt: base.updatedAt ?? now,
      strategyId: base.strategyId || turns.find((t) => t?.strategy_id)?.strategy_id || 'unknown',
      tokens_total: n(base.tokens_total),
      tokens_in: n(base.tokens_in),
      tokens_out: n(base.tokens_out),
      cost_total: n(base.cost_total),
      latency_total: n(base.latency_total),
      tokens_per_model: {},
      cost_per_model: {},
      latency_per_model: {},
      turnCount: countDebateTurns(turns),
      turns,
      config: payload.config ?? base.config ?? {},
      strategy_specific_state: payload.strategy_specific_state,
      syntheses: payload.syntheses,
      ...keptExtras(payload),
    };
  }

  loadSnapshotLegacy(id: string): SessionSnapshot | null {
    try {
      const read = readSnapshotMap();
      if (read.status === 'missing') return null;
      if (read.status === 'unreadable') {
        // Left in place: it may hold other sessions that a later version can still read.
        console.error(`${TAG} Error while parsing legacy data (corrupted?):`, id);
        return null;
      }
      const entry = read.envelope.state.sessions[id];
      if (!isRecord(entry)) return null;
      const snapshot = entry as unknown as SessionSnapshot;
      const migrated = migrateDivergenceToDebateMode(snapshot);
      if (migrated.updatedAt !== snapshot.updatedAt) {
        try {
          read.envelope.state.sessions[id] = migrated;
          writeSnapshotMap(read.envelope, false);
        } catch (error) {
          console.warn(`${TAG} Could not write back the migrated snapshot:`, error);
        }
      }
      return migrated;
    } catch (error) {
      console.error(`${TAG} Error while reading legacy snapshot:`, error);
      return null;
    }
  }

  loadSessionMetasFromLegacy(): SessionMeta[] {
    const read = readSnapshotMap();
    if (read.status !== 'ok') return [];
    const now = new Date().toISOString();
    const metas: SessionMeta[] = [];
    for (const [id, value] of Object.entries(read.envelope.state.sessions)) {
      if (!isRecord(value)) continue;
      const s = value as Partial<SessionSnapshot>;
      const turns = Array.isArray(s.turns) ? s.turns : undefined;
      const n = (v: unknown) => (typeof v === 'number' ? v : 0);
      metas.push({
        id: typeof s.id === 'string' ? s.id : id,
        title: s.title ?? '',
        createdAt: s.createdAt ?? now,
        updatedAt: s.updatedAt ?? now,
        strategyId: s.strategyId ?? '',
        tokens_total: n(s.tokens_total),
        tokens_in: n(s.tokens_in),
        tokens_out: n(s.tokens_out),
        cost_total: n(s.cost_total),
        latency_total: n(s.latency_total),
        turnCount: typeof s.turnCount === 'number' ? s.turnCount : (turns?.length ?? 0),
        turnCountTotal: n(s.turnCount),
        storageBackend: 'localstorage-legacy',
        compressionUsed: false,
        turnsStoredCount: turns?.length ?? 0,
        isTruncated: false,
        turnIndexRangeStored: null,
        lastSavedAt: s.updatedAt ?? now,
      });
    }
    return metas.sort(byUpdatedAtDesc);
  }

  listSessions(): SessionMeta[] {
    const metas = Object.values(this.loadAllMetas());
    if (metas.length === 0) return this.loadSessionMetasFromLegacy();
    return metas.sort(byUpdatedAtDesc);
  }

  /**
   * Deletes a session: its payload first, then its index entry and fallback copy.
   * Rejects when the database kept the payload (a full disk): the session is then
   * still stored and still listed. An index entry a delete leaves behind (the page
   * closed before local storage reached the disk) points to nothing, and the next
   * start drops it (`reconcileIndex`).
   */
  async deleteSession(id: string): Promise<void> {
    this.deletions.set(id, this.deletionsOf(id) + 1);
    // After any save of this session already under way, so that its payload goes too.
    await this.queued(id, async () => {
      if (!(await this.isIndexedDBAvailable())) return;
      const tx = await this.transaction('readwrite');
      const done = transactionDone(tx);
      tx.objectStore(this.storeName).delete(id);
      await done;
      turnData.wroteHere(id);
    });
    this.forgetIndexEntries([id]);
  }

  /** Removes the index entries and fallback copies of sessions; a failure is logged. */
  forgetIndexEntries(ids: readonly string[]): void {
    try {
      const metas = this.loadAllMetas();
      if (ids.some((id) => id in metas)) {
        this.writeMetas((all) => {
          for (const id of ids) delete all[id];
        });
      }
    } catch (error) {
      console.error(`${TAG} Error while deleting metadata:`, error);
    }

    try {
      const read = readSnapshotMap();
      if (read.status === 'unreadable') {
        console.warn(`${TAG} Snapshot map cannot be read; left in place`);
      } else if (read.status === 'ok' && ids.some((id) => id in read.envelope.state.sessions)) {
        for (const id of ids) delete read.envelope.state.sessions[id];
        try {
          writeSnapshotMap(read.envelope, read.compressed);
        } catch (error) {
          if (!read.compressed) throw error;
          writeSnapshotMap(read.envelope, false);
        }
      }
    } catch (error) {
      console.error(`${TAG} Error while removing the snapshot map entry:`, error);
    }
  }

  /** Whether a save or a delete of the session is under way. */
  isWriting(id: string): boolean {
    return this.queues.has(id);
  }

  /** The ids of the sessions whose payload the database holds, or null when it cannot be read. */
  async storedPayloadIds(): Promise<Set<string> | null> {
    if (!(await this.isIndexedDBAvailable())) return null;
    try {
      const tx = await this.transaction('readonly');
      const keys = await requestResult<IDBValidKey[]>(tx.objectStore(this.storeName).getAllKeys());
      return new Set(keys.filter((key): key is string => typeof key === 'string'));
    } catch (error) {
      console.warn(`${TAG} Stored payloads could not be listed:`, error);
      return null;
    }
  }

  /**
   * Brings the index in line with what storage holds, after a run that ended while
   * it wrote (killed, or a disk that kept only part of its writes). An index entry
   * whose session no storage holds is dropped: it could not be opened. `listed` are
   * the ids the session store lists; `skip` those a write of this run has touched
   * since. Answers the ids dropped and the payloads no entry lists (a save cut
   * between its payload and its entry), or null when the database cannot be read
   * (nothing is judged then).
   */
  async reconcileIndex(
    listed: readonly string[],
    skip: (id: string) => boolean,
  ): Promise<{ dropped: string[]; unlisted: string[] } | null> {
    const payloads = await this.storedPayloadIds();
    const read = readSnapshotMap();
    // An unreadable map may hold those sessions: nothing is judged while it cannot be read.
    if (!payloads || read.status === 'unreadable') return null;
    const copies = read.status === 'ok' ? read.envelope.state.sessions : {};
    const held = (id: string) => {
      const copy = copies[id];
      return payloads.has(id) || (isRecord(copy) && Array.isArray(copy.turns) && copy.turns.length > 0);
    };
    const untouched = (id: string) => !this.isWriting(id) && !skip(id);
    const indexed = new Set([...Object.keys(this.loadAllMetas()), ...listed]);
    const dropped = [...indexed].filter((id) => !held(id) && untouched(id));
    if (dropped.length > 0) {
      this.forgetIndexEntries(dropped);
      console.warn(`${TAG} Index entries of sessions storage does not hold dropped:`, dropped);
    }
    return { dropped, unlisted: [...payloads].filter((id) => !indexed.has(id) && untouched(id)) };
  }

  /** Lists a stored session again: its index entry, from the snapshot read back. */
  listAgain(snapshot: SessionSnapshot): void {
    const turns = Array.isArray(snapshot.turns) ? snapshot.turns : [];
    this.saveMeta(this.buildMeta(snapshot, 'indexeddb', turns));
  }
}

export const sessionStorageAdapter = new SessionStorageAdapter();
