// Turns on screen, and the last turns of recently used sessions (memory and session storage).
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import type { Turn } from '@core/service/types';
import { isRecord } from '@core/sessions/records';
import {
  getTurnsFromMiniCache,
  MINI_CACHE_MAX_TURNS,
  purgeTurnsMiniCache,
  readAllMiniCacheEntries,
  upsertTurnsMiniCache,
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
  saveSessionTurns: (sessionId: string, turns: Turn[]) => void;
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

export const useOrchestrationStore = create<OrchestrationState>()(
  persist(
    (set, get) => ({
      turns: [],
      persistedTurnsBySession: {},
      isRunning: false,
      currentPrompt: '',
      selectedModels: [],
      orchestrationConfig: undefined,
      saveSessionTurns: (sessionId, turns) => {
        const kept = (Array.isArray(turns) ? turns : []).slice(-MINI_CACHE_MAX_TURNS);
        set((s) => ({ persistedTurnsBySession: { ...s.persistedTurnsBySession, [sessionId]: kept } }));
        try {
          upsertTurnsMiniCache(sessionId, kept);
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
      storage: createJSONStorage(() => localStorage),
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
