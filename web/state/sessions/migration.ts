// Brings sessions of the older metrics-store form into the current form, and finds and
// removes duplicate sessions.
import { useSettingsStore } from '@state/settings/settingsStore';
import type { Turn } from '@core/service/types';
import { extractAdaptiveMetrics, extractConfigFromTurn, type AdaptiveMetrics } from '@core/debate/turnMetrics';
import type { SessionConfig, SessionMetricsEntry, SessionSnapshot } from '@core/sessions/types';
import { useMetricsStore } from './useMetricsStore';
import { useOrchestrationStore } from './useOrchestrationStore';
import { useSessionStore } from './useSessionStore';

const SIMILAR_WINDOW_MS = 300_000;
const CLEANUP_WINDOW_MS = 60_000;

export interface DuplicateEntry {
  sessionId: string;
  inSessionStore: boolean;
  inMetricsStore: boolean;
  sessionStoreTurnCount?: number;
  metricsStoreTurnCount?: number;
  duplicateType: 'cross_store' | 'within_metrics_store' | 'similar';
}

export interface DuplicateReport {
  duplicates: DuplicateEntry[];
  totalDuplicates: number;
}

export interface CleanupDetail {
  sessionId: string;
  action: 'removed_from_metrics' | 'kept' | 'removed_from_session';
  reason: string;
}

export interface CleanupReport {
  removedFromMetricsStore: number;
  removedFromSessionStore: number;
  keptSessions: number;
  details: CleanupDetail[];
}

function defaultConfig(): SessionConfig {
  return { selectedModels: [], systemPrompts: {}, initialPrompt: '', maxInputTokens: 8000, maxOutputTokens: 2000 };
}

function isoOrNow(time: unknown): string {
  if (typeof time === 'number' || typeof time === 'string') {
    const date = new Date(time);
    if (!Number.isNaN(date.getTime())) return date.toISOString();
  }
  return new Date().toISOString();
}

function adaptiveFromTurns(turns: readonly Turn[]): AdaptiveMetrics | undefined {
  for (let i = turns.length - 1; i >= 0; i -= 1) {
    const metrics = extractAdaptiveMetrics(turns[i]);
    if (metrics && metrics.divergence_adjusted !== null) return metrics;
  }
  return extractAdaptiveMetrics(turns[0]);
}

function rebuildConfig(turns: readonly Turn[], strategyId: string): SessionConfig {
  if (turns.length === 0) return defaultConfig();
  const rebuilt = extractConfigFromTurn(turns[0], useSettingsStore.getState().models);
  if (!rebuilt) return defaultConfig();
  const config: SessionConfig = {
    selectedModels: rebuilt.selectedModels,
    systemPrompts: rebuilt.systemPrompts,
    initialPrompt: rebuilt.initialPrompt,
    maxInputTokens: rebuilt.maxInputTokens,
    maxOutputTokens: rebuilt.maxOutputTokens,
    debateMode: rebuilt.debateMode,
    divergenceLevel: rebuilt.divergenceLevel,
    summaryModelId: rebuilt.summaryModelId,
    summaryEveryNTurns: rebuilt.summaryEveryNTurns,
    maxSummaryTokens: rebuilt.maxSummaryTokens,
    anonymizationEnabled: rebuilt.anonymizationEnabled,
  };
  if (strategyId === 'cross_dialogue_adaptive') {
    const adaptive = adaptiveFromTurns(turns);
    if (adaptive) {
      const depths = adaptive.interaction_depths;
      config.adaptiveMetrics = {
        convergence_score: null,
        novelty_score: null,
        interaction_depth: depths.length > 0 ? depths.reduce((a, b) => a + b, 0) / depths.length : null,
        divergence_adjusted: adaptive.divergence_adjusted,
      };
      if (adaptive.router_recommendations?.length) {
        config.routerRecommendations = adaptive.router_recommendations.map((r) => ({
          recommended_pillar: r.recommended_level,
          reasoning: r.reasoning,
          timestamp: isoOrNow(r.timestamp),
        }));
      }
    }
  }
  return config;
}

function snapshotFromLegacy(entry: SessionMetricsEntry, turns: Turn[]): SessionSnapshot {
  const n = (v: unknown) => (typeof v === 'number' ? v : 0);
  const strategyId = entry.strategyId || 'unknown';
  return {
    id: entry.sessionId,
    title: entry.title || 'Session migrée',
    createdAt: entry.createdAt,
    updatedAt: entry.updatedAt,
    strategyId,
    tokens_total: n(entry.tokens_total),
    tokens_in: n(entry.tokens_in),
    tokens_out: n(entry.tokens_out),
    cost_total: n(entry.cost_total),
    latency_total: n(entry.latency_total),
    tokens_per_model: entry.tokens_per_model ?? {},
    cost_per_model: entry.cost_per_model ?? {},
    latency_per_model: entry.latency_per_model ?? {},
    turnCount: turns.length,
    turns,
    config: rebuildConfig(turns, strategyId),
    ...(entry.is_pinned !== undefined ? { is_pinned: entry.is_pinned } : {}),
    ...(entry.tags !== undefined ? { tags: entry.tags } : {}),
  };
}

/** Gives the number of sessions migrated; a failed save ends the run. */
export async function migrateLegacySessions(): Promise<number> {
  const sessionStore = useSessionStore.getState();
  let migrated = 0;
  let skipped = 0;
  for (const entry of useMetricsStore.getState().sessions) {
    if (!entry || typeof entry !== 'object') continue;
    if (sessionStore.getSession(entry.sessionId)) {
      skipped += 1;
      continue;
    }
    const turns = useOrchestrationStore.getState().persistedTurnsBySession[entry.sessionId] ?? [];
    await useSessionStore.getState().saveSession(snapshotFromLegacy(entry, turns));
    migrated += 1;
  }
  console.info(`[Migration] ${migrated} sessions migrated, ${skipped} skipped`);
  return migrated;
}

export async function runSessionMigration(): Promise<void> {
  const legacyCount = useMetricsStore.getState().sessions.length;
  if (legacyCount > 0 && useSessionStore.getState().getSessionCount() === 0) {
    await migrateLegacySessions();
    return;
  }
  console.info('[Migration] No migration required');
}

interface Comparable {
  id: string;
  title: string;
  strategy: string;
  turnCount: number;
  time: number;
  store: 'session' | 'metrics';
}

export function analyzeDuplicateSessions(): DuplicateReport {
  const sessions = useSessionStore.getState().getAllSessions();
  const metrics = useMetricsStore.getState().getAllSessions();
  const sessionById = new Map(sessions.map((s) => [s.id, s]));
  const metricIds = new Set(metrics.map((m) => m.sessionId));
  const duplicates: DuplicateEntry[] = [];

  for (const m of metrics) {
    const s = sessionById.get(m.sessionId);
    if (s) {
      duplicates.push({
        sessionId: m.sessionId,
        inSessionStore: true,
        inMetricsStore: true,
        sessionStoreTurnCount: s.turnCount,
        metricsStoreTurnCount: m.turnCount,
        duplicateType: 'cross_store',
      });
    }
  }

  const seen = new Set<string>();
  for (const m of metrics) {
    if (seen.has(m.sessionId)) {
      duplicates.push({
        sessionId: m.sessionId,
        inSessionStore: sessionById.has(m.sessionId),
        inMetricsStore: true,
        metricsStoreTurnCount: m.turnCount,
        duplicateType: 'within_metrics_store',
      });
    }
    seen.add(m.sessionId);
  }

  const all: Comparable[] = [
    ...sessions.map((s) => ({
      id: s.id,
      title: (s.title ?? '').trim().toLowerCase(),
      strategy: s.strategyId ?? '',
      turnCount: s.turnCount,
      time: Date.parse(s.createdAt || s.updatedAt),
      store: 'session' as const,
    })),
    ...metrics.map((m) => ({
      id: m.sessionId,
      title: (m.title ?? '').trim().toLowerCase(),
      strategy: m.strategyId ?? '',
      turnCount: m.turnCount,
      time: Date.parse(m.createdAt),
      store: 'metrics' as const,
    })),
  ];
  const marked = new Set<number>();
  for (let i = 0; i < all.length; i += 1) {
    if (marked.has(i)) continue;
    const a = all[i];
    for (let j = i + 1; j < all.length; j += 1) {
      if (marked.has(j)) continue;
      const b = all[j];
      const similar =
        a.id !== b.id &&
        a.title !== '' &&
        a.title === b.title &&
        a.strategy !== '' &&
        a.strategy === b.strategy &&
        a.turnCount === b.turnCount &&
        Math.abs(a.time - b.time) < SIMILAR_WINDOW_MS;
      if (!similar) continue;
      marked.add(j);
      duplicates.push({
        sessionId: b.id,
        inSessionStore: sessionById.has(b.id),
        inMetricsStore: metricIds.has(b.id),
        ...(b.store === 'session' ? { sessionStoreTurnCount: b.turnCount } : { metricsStoreTurnCount: b.turnCount }),
        duplicateType: 'similar',
      });
    }
  }
  return { duplicates, totalDuplicates: duplicates.length };
}

function removeMetricsEntry(entry: SessionMetricsEntry): void {
  useMetricsStore.setState((s) => {
    const sessions = s.sessions.filter((e) => e !== entry);
    return { sessions, globalMetrics: { ...s.globalMetrics, sessionCount: sessions.length } };
  });
}

export function cleanupDuplicateSessions(): CleanupReport {
  const report: CleanupReport = {
    removedFromMetricsStore: 0,
    removedFromSessionStore: 0,
    keptSessions: 0,
    details: [],
  };
  try {
    const sessions = useSessionStore.getState().getAllSessions();
    const metrics = useMetricsStore.getState().getAllSessions();
    const sessionIds = new Set(sessions.map((s) => s.id));

    const kept: SessionMetricsEntry[] = [];
    for (const m of metrics) {
      if (sessionIds.has(m.sessionId)) {
        useMetricsStore.getState().deleteSession(m.sessionId);
        report.removedFromMetricsStore += 1;
        report.details.push({
          sessionId: m.sessionId,
          action: 'removed_from_metrics',
          reason: 'Session existe déjà dans sessionStore (plus complète)',
        });
      } else {
        kept.push(m);
        report.keptSessions += 1;
        report.details.push({
          sessionId: m.sessionId,
          action: 'kept',
          reason: 'Session unique dans metricsStore (fallback)',
        });
      }
    }

    const seen = new Set<string>();
    for (const m of kept) {
      if (seen.has(m.sessionId)) {
        removeMetricsEntry(m);
        report.removedFromMetricsStore += 1;
        report.details.push({
          sessionId: m.sessionId,
          action: 'removed_from_metrics',
          reason: 'Doublon dans metricsStore (même sessionId)',
        });
      }
      seen.add(m.sessionId);
    }

    const groups = new Map<string, SessionSnapshot[]>();
    for (const s of sessions) {
      const models = Array.isArray(s.config?.selectedModels) ? [...s.config.selectedModels].sort().join(',') : '';
      const key = `${(s.title ?? '').trim().toLowerCase()}_${s.strategyId ?? ''}_${s.turnCount}_${models}`;
      groups.set(key, [...(groups.get(key) ?? []), s]);
    }
    for (const group of groups.values()) {
      if (group.length < 2) continue;
      const ordered = [...group].sort((a, b) => Date.parse(b.createdAt) - Date.parse(a.createdAt));
      const newest = Date.parse(ordered[0].createdAt);
      if (!ordered.every((s) => Math.abs(newest - Date.parse(s.createdAt)) < CLEANUP_WINDOW_MS)) continue;
      for (const s of ordered.slice(1)) {
        useSessionStore
          .getState()
          .deleteSession(s.id)
          .catch((error) => console.warn('[Cleanup] Duplicate session not removed:', s.id, error));
        report.removedFromSessionStore += 1;
        report.details.push({
          sessionId: s.id,
          action: 'removed_from_session',
          reason: `Session similaire (même titre "${s.title}", même stratégie, même nombre de tours). Session plus récente conservée.`,
        });
      }
    }
    return report;
  } catch (error) {
    console.error('[Cleanup] ❌ Error during cleanup:', error);
    throw error;
  }
}

export const cleanupOrphanedTurns = (): Promise<number> => useSessionStore.getState().cleanupOrphanedTurns();
