// Turns on screen, and the last turns of recently used sessions (memory and session storage).
import { create } from 'zustand';
import { createJSONStorage, persist, type StateStorage } from 'zustand/middleware';
import type { Turn } from '@core/service/types';
import { isRecord } from '@core/sessions/records';
import {
  getTurnsFromMiniCache,
  MINI_CACHE_MAX_TURNS,
  purgeTurnsMiniCache,
  readAllMiniCacheEntries,
  upsertTurnsMiniCache,
  upsertTurnsMiniCacheWhenHidden,
} from '@core/sessions/turnsMiniCache';

export const ORCHESTRATION_STORAGE_KEY = 'quillastro-orchestration-storage';
const TAG = '[OrchestrationStore]';

export interface OrchestrationState {
  turns: Turn[];
  persistedTurnsBySession: Record<string, Turn[]>;
  isRunning: boolean;
  currentPrompt: string;
  selectedModels: string[];
  /** stored and read back as an earlier version left it */
  orchestrationConfig?: unknown;
  /**
   * With `whenHidden` (turns just read from storage), or when they are the ones
   * held already, the mini-cache is written once the page is hidden, not at once.
   */
  saveSessionTurns: (sessionId: string, turns: Turn[], options?: { whenHidden?: boolean }) => void;
  getSessionTurns: (sessionId: string) => Turn[];
  deleteSessionTurns: (sessionId: string) => void;
}

type Persisted = Pick<OrchestrationState, 'currentPrompt' | 'selectedModels' | 'orchestrationConfig'>;

function turnsFromMiniCache(): Record<string, Turn[]> {
  const bySession: Record<string, Turn[]> = {};
  try {
    for (const entry of readAllMiniCacheEntries()) {
      if (entry.turns.length > 0) bySession[entry.sessionId] = entry.turns;
    }
    if (Object.keys(bySession).length > 0) {
      console.info(`${TAG} sessionStorage mini-cache hydrated:`, Object.keys(bySession));
    }
  } catch (error) {
    console.warn(`${TAG} mini-cache hydration failed (non-blocking):`, error);
  }
  return bySession;
}

const initialPersisted: Persisted = { currentPrompt: '', selectedModels: [], orchestrationConfig: undefined };

/**
 * Local storage that is not written when it holds the value already, or holds
 * nothing and the value is the initial one: every change of the turns on screen
 * asks for a write of the persisted fields, which seldom change.
 */
function unchangedNotWritten(storage: Storage, initial: string): StateStorage {
  return {
    getItem: (name) => storage.getItem(name),
    setItem: (name, value) => {
      const stored = storage.getItem(name);
      if (stored !== value && (stored !== null || value !== initial)) storage.setItem(name, value);
    },
    removeItem: (name) => storage.removeItem(name),
  };
}

export const useOrchestrationStore = create<OrchestrationState>()(
  persist(
    (set, get) => ({
      turns: [],
      persistedTurnsBySession: {},
      isRunning: false,
      ...initialPersisted,
      saveSessionTurns: (sessionId, turns, options) => {
        const kept = (Array.isArray(turns) ? turns : []).slice(-MINI_CACHE_MAX_TURNS);
        const held = get().persistedTurnsBySession[sessionId];
        const same = Array.isArray(held) && held.length === kept.length && held.every((t, i) => t === kept[i]);
        if (!same) set((s) => ({ persistedTurnsBySession: { ...s.persistedTurnsBySession, [sessionId]: kept } }));
        try {
          if (same || options?.whenHidden) upsertTurnsMiniCacheWhenHidden(sessionId, kept);
          else upsertTurnsMiniCache(sessionId, kept);
        } catch (error) {
          console.warn(`${TAG} upsertTurnsMiniCache failed (non-blocking):`, error);
        }
      },
      getSessionTurns: (sessionId) => {
        const held = get().persistedTurnsBySession[sessionId];
        if (Array.isArray(held) && held.length > 0) return held;
        try {
          return getTurnsFromMiniCache(sessionId);
        } catch (error) {
          console.warn(`${TAG} getTurnsFromMiniCache failed (non-blocking):`, error);
          return [];
        }
      },
      deleteSessionTurns: (sessionId) => {
        set((s) => {
          if (!(sessionId in s.persistedTurnsBySession)) return s;
          const { [sessionId]: _dropped, ...rest } = s.persistedTurnsBySession;
          return { persistedTurnsBySession: rest };
        });
        try {
          purgeTurnsMiniCache(sessionId);
        } catch (error) {
          console.warn(`${TAG} purgeTurnsMiniCache failed (non-blocking):`, error);
        }
      },
    }),
    {
      name: ORCHESTRATION_STORAGE_KEY,
      version: 2,
      storage: createJSONStorage(() =>
        unchangedNotWritten(localStorage, JSON.stringify({ state: initialPersisted, version: 2 })),
      ),
      partialize: (s): Persisted => ({
        currentPrompt: s.currentPrompt,
        selectedModels: s.selectedModels,
        orchestrationConfig: s.orchestrationConfig,
      }),
      migrate: (persisted) => {
        const raw = isRecord(persisted) && isRecord(persisted.state) ? persisted.state : persisted;
        if (!isRecord(raw)) return {};
        // Turns never come back from local storage.
        const { turns: _t, persistedTurnsBySession: _p, persistedTurnsByConversation: _c, ...rest } = raw;
        return rest;
      },
      // Runs only when reading the stored value succeeded, so the mini-cache is read then.
      merge: (persisted, current) => ({
        ...current,
        ...(isRecord(persisted) ? persisted : {}),
        turns: current.turns,
        persistedTurnsBySession: { ...current.persistedTurnsBySession, ...turnsFromMiniCache() },
      }),
      onRehydrateStorage: () => (_state, error) => {
        if (error) console.error(`${TAG} Rehydrate error:`, error);
      },
    },
  ),
);
