// Per-session totals left by earlier versions, their global sums, and the turn-metrics
// calculation that the strategy views share.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import type { Turn } from '@core/service/types';
import { num } from '@core/debate/turnMetrics';
import { calculateMetricsFromTurns, sumSessionEntries, zeroGlobalMetrics } from '@core/sessions/metrics';
import { isRecord } from '@core/sessions/storageCodec';
import type { GlobalMetrics, SessionMetricsEntry, TurnMetricsSummary } from '@core/sessions/types';

export const METRICS_STORAGE_KEY = 'quillastro-metrics-storage';
const TAG = '[MetricsStore]';

export interface MetricsState {
  globalMetrics: GlobalMetrics;
  sessions: SessionMetricsEntry[];
  getSession: (id: string) => SessionMetricsEntry | undefined;
  getAllSessions: () => SessionMetricsEntry[];
  updateSession: (id: string, patch: Partial<SessionMetricsEntry>) => void;
  deleteSession: (id: string) => void;
  recalculateGlobalMetrics: () => void;
  calculateMetricsFromTurns: (turns: readonly Turn[]) => TurnMetricsSummary;
}

function entriesOf(sessions: unknown): SessionMetricsEntry[] {
  return Array.isArray(sessions) ? (sessions.filter(isRecord) as unknown as SessionMetricsEntry[]) : [];
}

/** Older stored states kept a list of conversations instead of sessions. */
function migrateMetricsState(persisted: unknown): unknown {
  if (!isRecord(persisted)) return { globalMetrics: zeroGlobalMetrics(), sessions: [] };
  if (!Array.isArray(persisted.conversations)) return persisted;
  const byId = new Map<string, SessionMetricsEntry>();
  for (const entry of entriesOf(persisted.sessions)) byId.set(entry.sessionId, entry);
  for (const c of persisted.conversations.filter(isRecord)) {
    const sessionId = String(c.conversationId ?? c.sessionId ?? c.id);
    byId.set(sessionId, {
      sessionId,
      title: c.title as string,
      createdAt: c.createdAt as string,
      updatedAt: c.updatedAt as string,
      strategyId: c.strategyId as string,
      ...(c.is_pinned !== undefined ? { is_pinned: c.is_pinned as boolean } : {}),
      ...(c.tags !== undefined ? { tags: c.tags as string[] } : {}),
      tokens_total: num(c.tokens_total),
      cost_total: num(c.cost_total),
      turnCount: num(c.turnCount),
      tokens_in: 0,
      tokens_out: 0,
      latency_total: 0,
      tokens_per_model: {},
      cost_per_model: {},
      latency_per_model: {},
    });
  }
  const sessions = [...byId.values()];
  const { conversations: _c, ...rest } = persisted;
  const globalMetrics = { ...zeroGlobalMetrics(), ...(isRecord(rest.globalMetrics) ? rest.globalMetrics : {}) };
  return { ...rest, sessions, globalMetrics: { ...globalMetrics, sessionCount: sessions.length } };
}

export const useMetricsStore = create<MetricsState>()(
  persist(
    (set, get) => ({
      globalMetrics: zeroGlobalMetrics(),
      sessions: [],
      getSession: (id) => entriesOf(get().sessions).find((s) => s.sessionId === id),
      getAllSessions: () =>
        entriesOf(get().sessions).sort((a, b) =>
          (a.updatedAt ?? '') < (b.updatedAt ?? '') ? 1 : (a.updatedAt ?? '') > (b.updatedAt ?? '') ? -1 : 0,
        ),
      updateSession: (id, patch) =>
        set((s) => {
          const at = s.sessions.findIndex((e) => isRecord(e) && e.sessionId === id);
          if (at < 0) return s;
          const sessions = s.sessions.slice();
          sessions[at] = { ...sessions[at], ...patch, updatedAt: new Date().toISOString() };
          return { sessions };
        }),
      deleteSession: (id) =>
        set((s) => {
          const sessions = s.sessions.filter((e) => !(isRecord(e) && e.sessionId === id));
          return { sessions, globalMetrics: { ...s.globalMetrics, sessionCount: sessions.length } };
        }),
      recalculateGlobalMetrics: () => set((s) => ({ globalMetrics: sumSessionEntries(entriesOf(s.sessions)) })),
      calculateMetricsFromTurns,
    }),
    {
      name: METRICS_STORAGE_KEY,
      version: 1,
      storage: createJSONStorage(() => localStorage),
      partialize: (s) => ({ globalMetrics: s.globalMetrics, sessions: s.sessions }),
      migrate: migrateMetricsState,
      onRehydrateStorage: () => (_state, error) => {
        if (error) console.error(`${TAG} Rehydrate error:`, error);
      },
    },
  ),
);
