// Per-session totals left by earlier versions, their global sums, and the turn-metrics
// calculation that the strategy views share.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import type { Turn, TurnStep } from '../service/types';
import { num, outputsOf, stepsOf } from '../views/cross/turnMetrics';
import { isRecord } from './storageCodec';
import type { GlobalMetrics, RouterTotals, SessionMetricsEntry, TurnMetricsSummary } from './types';

export const METRICS_STORAGE_KEY = 'quillastro-metrics-storage';
const TAG = '[MetricsStore]';

function zeroRouterTotals(): RouterTotals {
  return {
    router_tokens_total: 0,
    router_tokens_in: 0,
    router_tokens_out: 0,
    router_cost_total: 0,
    router_latency_total: 0,
    router_tokens_per_model: {},
    router_cost_per_model: {},
    router_latency_per_model: {},
    router_tokens_total_summaries: 0,
    router_cost_total_summaries: 0,
    router_tokens_total_syntheses: 0,
    router_cost_total_syntheses: 0,
  };
}

export function zeroGlobalMetrics(): GlobalMetrics {
  return {
    tokens_total: 0,
    tokens_in: 0,
    tokens_out: 0,
    cost_total: 0,
    latency_total: 0,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    sessionCount: 0,
    ...zeroRouterTotals(),
  };
}

export function addToMap(target: Record<string, number>, key: string, amount: number): void {
  target[key] = (target[key] ?? 0) + amount;
}

function addMap(target: Record<string, number>, source: unknown): void {
  if (!isRecord(source)) return;
  for (const [key, value] of Object.entries(source)) addToMap(target, key, num(value));
}

export function calculateMetricsFromTurns(turns: readonly Turn[]): TurnMetricsSummary {
  const m: TurnMetricsSummary = {
    tokens_total: 0,
    tokens_in: 0,
    tokens_out: 0,
    cost_total: 0,
    latency_total: 0,
    tokens_per_model: {},
    tokens_in_per_model: {},
    tokens_out_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    ...zeroRouterTotals(),
  };
  const list = Array.isArray(turns) ? turns : [];

  const last = list[list.length - 1];
  for (const cycle of Array.isArray(last?.cycles) ? last.cycles : []) {
    const step = (Array.isArray(cycle?.steps) ? cycle.steps : []).find((s: TurnStep) => isRecord(s?.output_payload?.metrics));
    const metrics = step?.output_payload?.metrics;
    if (!metrics) continue;
    m.router_tokens_total_summaries = num(metrics.tokens_total_cumulative_summaries);
    m.router_cost_total_summaries = num(metrics.cost_eur_cumulative_summaries);
    m.router_tokens_total_syntheses = num(metrics.tokens_total_cumulative_syntheses);
    m.router_cost_total_syntheses = num(metrics.cost_eur_cumulative_syntheses);
  }

  for (const turn of list) {
    for (const step of stepsOf(turn)) {
      const payload = step.output_payload;
      if (!payload) continue;
      const router = isRecord(payload.metrics) ? payload.metrics.router_metrics : undefined;
      if (isRecord(router)) {
        m.router_tokens_total += num(router.tokens_total);
        m.router_tokens_in += num(router.tokens_in_total);
        m.router_tokens_out += num(router.tokens_out_total);
        m.router_cost_total += num(router.cost_eur_total);
        m.router_latency_total += num(router.latency_ms_total);
        addMap(m.router_tokens_per_model, router.tokens_per_model);
        addMap(m.router_cost_per_model, router.cost_per_model);
        addMap(m.router_latency_per_model, router.latency_ms_per_model);
      }
      for (const output of outputsOf(payload)) {
        const model = typeof output.model_id === 'string' && output.model_id ? output.model_id : 'unknown';
        const tokensIn = num(output.tokens_in);
        const tokensOut = num(output.tokens_out);
        m.tokens_in += tokensIn;
        m.tokens_out += tokensOut;
        m.tokens_total += tokensIn + tokensOut;
        m.cost_total += num(output.cost_eur);
        m.latency_total += num(output.latency_ms);
        addToMap(m.tokens_per_model, model, tokensIn + tokensOut);
        addToMap(m.tokens_in_per_model, model, tokensIn);
        addToMap(m.tokens_out_per_model, model, tokensOut);
        addToMap(m.cost_per_model, model, num(output.cost_eur));
        addToMap(m.latency_per_model, model, num(output.latency_ms));
      }
    }
  }
  return m;
}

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
        entriesOf(get().sessions).sort((a, b) => ((a.updatedAt ?? '') < (b.updatedAt ?? '') ? 1 : (a.updatedAt ?? '') > (b.updatedAt ?? '') ? -1 : 0)),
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
      recalculateGlobalMetrics: () =>
        set((s) => {
          const g = zeroGlobalMetrics();
          const entries = entriesOf(s.sessions);
          for (const e of entries) {
            g.tokens_total += num(e.tokens_total);
            g.tokens_in += num(e.tokens_in);
            g.tokens_out += num(e.tokens_out);
            g.cost_total += num(e.cost_total);
            g.latency_total += num(e.latency_total);
            addMap(g.tokens_per_model, e.tokens_per_model);
            addMap(g.cost_per_model, e.cost_per_model);
            addMap(g.latency_per_model, e.latency_per_model);
          }
          g.sessionCount = entries.length;
          return { globalMetrics: g };
        }),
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
