// The store of saved sessions: a small map of meta-only entries persisted compressed in
// local storage, with the bulky part of each session going through the storage adapter.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { useUiStore } from '@state/frame/useUiStore';
import { i18n } from '@i18n';
import { sessionMapStorage, sessionMapWritten } from './compressedSessionStorage';
import {
  byUpdatedAtDesc,
  migrateDivergenceToDebateMode,
  sessionStorageAdapter,
  snapshotFromMeta,
} from '@core/sessions/sessionStorageAdapter';
import { decodeStoredValue, isQuotaError, isRecord, SESSION_SNAPSHOTS_KEY } from '@core/sessions/storageCodec';
import { getStorageUsage, invalidateStorageUsageCache } from '@core/sessions/storageUsage';
import { purgeTurnsMiniCache } from '@core/sessions/turnsMiniCache';
import type { SessionMeta, SessionSnapshot } from '@core/sessions/types';
import { useOrchestrationStore } from './useOrchestrationStore';

export const SESSION_PERSISTENCE_MODE = 'meta-only';
export const SESSIONS_KEPT_AFTER_QUOTA = 20;
export const SESSIONS_KEPT_AFTER_REHYDRATION_QUOTA = 10;
const TAG = '[SessionStore]';

export interface SessionStoreState {
  sessions: Record<string, SessionSnapshot>;
  getSession: (id: string) => SessionSnapshot | undefined;
  /**
   * Puts the meta-only entry in place at once and resolves when the session has
   * reached storage; rejects when it reached none, so callers never show it saved.
   */
  saveSession: (snapshot: SessionSnapshot) => Promise<void>;
  renameSession: (id: string, title: string) => void;
  /** Resolves once storage no longer holds the session; rejects (the session stays, listed) when it still does. */
  deleteSession: (id: string) => Promise<void>;
  cleanupOrphanedTurns: () => Promise<number>;
  getAllSessions: () => SessionSnapshot[];
  getSessionCount: () => number;
}

function stubFromMeta(meta: SessionMeta): SessionSnapshot {
  return snapshotFromMeta(meta, { turnCount: meta.turnCount, turns: [], config: {} });
}

/** What the map keeps of a saved session: its scalars and configuration, never its turns. */
function metaOnlyEntry(snapshot: SessionSnapshot): SessionSnapshot {
  return {
    id: snapshot.id,
    title: snapshot.title,
    createdAt: snapshot.createdAt,
    updatedAt: new Date().toISOString(),
    strategyId: snapshot.strategyId,
    tokens_total: snapshot.tokens_total,
    tokens_in: snapshot.tokens_in,
    tokens_out: snapshot.tokens_out,
    cost_total: snapshot.cost_total,
    latency_total: snapshot.latency_total,
    turnCount: snapshot.turnCount,
    turns: [],
    config: snapshot.config,
  } as Partial<SessionSnapshot> as SessionSnapshot;
}

function refreshUsageLater(delayMs: number): void {
  setTimeout(() => {
    getStorageUsage(true)
      .then((usage) => useUiStore.getState().setStorageUsage(usage))
      .catch((error) => console.warn(`${TAG} Storage usage refresh failed:`, error));
  }, delayMs);
}

function deleteSessionTurns(id: string): void {
  try {
    useOrchestrationStore.getState().deleteSessionTurns(id);
  } catch (error) {
    console.warn(`${TAG} deleteSessionTurns failed:`, error);
  }
}

export const useSessionStore = create<SessionStoreState>()(
  persist(
    (set, get) => {
      /** Starts the adapter's save; its failure is logged here and judged by saveSession. */
      const startAdapterSave = (snapshot: SessionSnapshot): Promise<void> => {
        const saving = sessionStorageAdapter.saveSnapshot(snapshot);
        saving.catch((error) => console.error(`${TAG} Error while saving via StorageAdapter:`, error));
        return saving;
      };

      const putEntry = (snapshot: SessionSnapshot): void => {
        set((s) => ({ sessions: { ...s.sessions, [snapshot.id]: metaOnlyEntry(snapshot) } }));
        invalidateStorageUsageCache();
        refreshUsageLater(100);
      };

      /**
       * Frees local storage after a quota error. Sessions past the 20 most recent lose
       * their map entry; those whose payload is in the database stay listed through the
       * index and keep their payload, the others are deleted.
       */
      const freeLocalStorage = (savingId: string): void => {
        console.warn(`${TAG} localStorage quota exceeded, cleaning old sessions...`);
        const all = get().getAllSessions();
        const excess = all.slice(SESSIONS_KEPT_AFTER_QUOTA).filter((s) => s.id !== savingId);
        const metas = sessionStorageAdapter.loadAllMetas();
        const inDatabase = (id: string) => metas[id]?.storageBackend === 'indexeddb';
        const toDelete = excess.filter((s) => !inDatabase(s.id));
        const excessIds = new Set(excess.map((s) => s.id));
        try {
          set((s) => ({
            sessions: Object.fromEntries(Object.entries(s.sessions).filter(([id]) => !excessIds.has(id))),
          }));
        } catch (error) {
          console.warn(`${TAG} Map write still failing during cleanup:`, error);
        }
        toDelete.forEach((s) => deleteSessionTurns(s.id));
        invalidateStorageUsageCache();
        void Promise.all(
          toDelete.map((s) =>
            sessionStorageAdapter
              .deleteSession(s.id)
              .catch((error) => console.warn(`${TAG} Delete failed:`, s.id, error)),
          ),
        ).then(() => {
          console.warn(`${TAG} ${toDelete.length} old sessions deleted, ${all.length - toDelete.length} sessions kept`);
          refreshUsageLater(150);
        });
      };

      return {
        sessions: {},

        getSession: (id) => {
          const entry = get().sessions[id];
          if (isRecord(entry)) {
            if (!Array.isArray(entry.turns) || entry.turns.length === 0) return entry;
            const migrated = migrateDivergenceToDebateMode(entry);
            if (migrated !== entry) {
              get()
                .saveSession(migrated)
                .catch((error) => console.error(`${TAG} Saving the migrated session failed:`, error));
            }
            return migrated;
          }
          const meta = sessionStorageAdapter.loadAllMetas()[id];
          return meta ? stubFromMeta(meta) : undefined;
        },

        saveSession: async (snapshot) => {
          const saves: Promise<void>[] = [];
          try {
            saves.push(startAdapterSave(snapshot));
            putEntry(snapshot);
            // A large entry may be written after its compression: its errors arrive here.
            await sessionMapWritten(snapshot.id);
          } catch (error) {
            if (!isQuotaError(error)) throw error;
            freeLocalStorage(snapshot.id);
            try {
              saves.push(startAdapterSave(snapshot));
              putEntry(snapshot);
              await sessionMapWritten(snapshot.id);
            } catch (retryError) {
              console.error(`${TAG} Save failure even after cleanup:`, retryError);
            }
          }
          // The index entry alone is no saved session: some storage must hold its turns.
          const outcomes = await Promise.allSettled(saves);
          if (!outcomes.some((o) => o.status === 'fulfilled')) {
            const failure = outcomes.find((o): o is PromiseRejectedResult => o.status === 'rejected');
            throw failure?.reason instanceof Error ? failure.reason : new Error(`Session ${snapshot.id} was not saved`);
          }
        },

        renameSession: (id, title) => {
          const newTitle = title.trim() || i18n.t('common:export.sessionWithoutTitle', 'Session without title');
          const patched = sessionStorageAdapter.updateMeta(id, { title: newTitle });
          if (!patched) console.warn(`${TAG} renameSession: no persisted meta found for`, id);
          set((s) => {
            const entry = s.sessions[id];
            if (!isRecord(entry)) return s;
            return {
              sessions: { ...s.sessions, [id]: { ...entry, title: newTitle, updatedAt: new Date().toISOString() } },
            };
          });
        },

        deleteSession: async (id) => {
          // Storage first: a delete it refused leaves the session listed as it is stored.
          try {
            await sessionStorageAdapter.deleteSession(id);
          } catch (error) {
            console.error(`${TAG} Session not deleted; storage still holds it:`, id, error);
            throw error;
          } finally {
            invalidateStorageUsageCache();
            refreshUsageLater(100);
          }
          try {
            purgeTurnsMiniCache(id);
          } catch (error) {
            console.warn(`${TAG} purgeTurnsMiniCache failed:`, error);
          }
          set((s) => {
            if (!(id in s.sessions)) return s;
            const { [id]: _removed, ...rest } = s.sessions;
            return { sessions: rest };
          });
          deleteSessionTurns(id);
        },

        cleanupOrphanedTurns: async () => {
          try {
            const known = new Set(
              get()
                .getAllSessions()
                .map((s) => s.id),
            );
            const orphans = Object.keys(useOrchestrationStore.getState().persistedTurnsBySession).filter(
              (id) => !known.has(id),
            );
            orphans.forEach((id) => useOrchestrationStore.getState().deleteSessionTurns(id));
            if (orphans.length > 0) console.info(`[Cleanup] ${orphans.length} orphaned turn lists removed`);
            return orphans.length;
          } catch (error) {
            console.error('[Cleanup] Error while removing orphaned turns:', error);
            return 0;
          }
        },

        getAllSessions: () => {
          const held = get().sessions;
          // The map takes a save at once, the index once storage holds it: the newer one is listed.
          const listed = sessionStorageAdapter.listSessions().map((meta) => {
            const stub = stubFromMeta(meta);
            const entry = held[meta.id];
            return isRecord(entry) && byUpdatedAtDesc(entry, stub) < 0 ? entry : stub;
          });
          const ids = new Set(listed.map((s) => s.id));
          const extra = Object.entries(get().sessions)
            .filter(([id, entry]) => isRecord(entry) && !ids.has(id))
            .map(([, entry]) => entry);
          return [...listed, ...extra].sort(byUpdatedAtDesc);
        },

        getSessionCount: () => Object.keys(get().sessions).length,
      };
    },
    {
      name: SESSION_SNAPSHOTS_KEY,
      version: 1,
      storage: sessionMapStorage,
      partialize: (s) => ({ sessions: s.sessions }),
      // Another version's value is taken over as it is and written back under version 1.
      migrate: (persisted) => persisted as { sessions: Record<string, SessionSnapshot> },
      merge: (persisted, current) => {
        const sessions = isRecord(persisted) && isRecord(persisted.sessions) ? persisted.sessions : {};
        return { ...current, sessions: sessions as Record<string, SessionSnapshot> };
      },
      onRehydrateStorage: () => (_state, error) => {
        if (!error) return;
        if (isQuotaError(error)) keepMostRecentAfterQuota();
        else console.error(`${TAG} Stored sessions could not be read; starting empty:`, error);
      },
    },
  ),
);

/** Writing back another version's value hit the quota: keep the 10 most recent entries. */
function keepMostRecentAfterQuota(): void {
  try {
    const raw = localStorage.getItem(SESSION_SNAPSHOTS_KEY);
    const text = raw === null ? null : decodeStoredValue(raw);
    if (text === null) throw new Error('Stored sessions cannot be decoded');
    const parsed = JSON.parse(text) as { state?: { sessions?: Record<string, SessionSnapshot> }; version?: number };
    const entries = Object.entries(parsed.state?.sessions ?? {}).filter(([, e]) => isRecord(e));
    const kept = entries.sort(([, a], [, b]) => byUpdatedAtDesc(a, b)).slice(0, SESSIONS_KEPT_AFTER_REHYDRATION_QUOTA);
    const version = typeof parsed.version === 'number' ? parsed.version : 1;
    localStorage.setItem(
      SESSION_SNAPSHOTS_KEY,
      JSON.stringify({ state: { sessions: Object.fromEntries(kept) }, version }),
    );
    console.warn(`${TAG} Cleanup complete, ${kept.length} sessions kept`);
  } catch (error) {
    // The value may hold fallback copies that exist nowhere else: it stays as it is.
    console.error(`${TAG} Cleanup after quota failed; stored sessions left as they were:`, error);
  }
}
