// Metric maths over turns and sessions: totals, per-model maps and the router's share.
import { addAnswer, addToMap, emptyAnswerTotals, num, outputsOf, stepsOf } from '@core/debate/turnMetrics';
import type { Turn, TurnStep } from '@core/service/types';
import { countDebateTurns } from './sessionStorageAdapter';
import { isRecord } from './storageCodec';
import type { GlobalMetrics, RouterTotals, SessionMetricsEntry, SessionSnapshot, TurnMetricsSummary } from './types';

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

function addMap(target: Record<string, number>, source: unknown): void {
  if (!isRecord(source)) return;
  for (const [key, value] of Object.entries(source)) addToMap(target, key, num(value));
}

/** The global totals over the per-session entries left by earlier versions. */
export function sumSessionEntries(entries: readonly SessionMetricsEntry[]): GlobalMetrics {
  const g = zeroGlobalMetrics();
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
  return g;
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
    const step = (Array.isArray(cycle?.steps) ? cycle.steps : []).find((s: TurnStep) =>
      isRecord(s?.output_payload?.metrics),
    );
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
      for (const output of outputsOf(payload)) addAnswer(m, output);
    }
  }
  return m;
}

export function recalculateSnapshotMetrics(snapshot: SessionSnapshot): SessionSnapshot {
  const turns = Array.isArray(snapshot.turns) ? snapshot.turns : [];
  const analyses = Array.isArray(snapshot.syntheses) ? snapshot.syntheses : [];
  const sums = emptyAnswerTotals();
  for (const step of turns.flatMap((t) => stepsOf(t))) {
    if (step.step_type !== 'generate' || !step.output_payload) continue;
    for (const o of outputsOf(step.output_payload)) addAnswer(sums, o);
  }
  // Analyses count in the totals but not in the latency.
  for (const a of analyses) addAnswer(sums, a, false);
  // Analyses of removed turns leave the list; their cost stays in the totals.
  const turnIndexes = new Set(turns.map((t) => t.turn_index));
  const syntheses = analyses.filter((a) => turnIndexes.has(a.turn_index));

  return {
    ...snapshot,
    ...sums,
    turnCount: countDebateTurns(turns),
    ...(snapshot.syntheses !== undefined ? { syntheses } : {}),
  };
}
