// A session's figures, read one way for the screen, the saved snapshot and the history.
import { analysisTotalsPerModel } from '@core/debate/crossSessionRecords';
import { totalSessionCost } from '@core/debate/metricsCharts';
import {
  computeCumulativeMetricsFromTurns,
  extractAdaptiveMetrics,
  num,
  type AdaptiveMetrics,
  type CumulativeMetrics,
} from '@core/debate/turnMetrics';
import type { Turn } from '@core/service/types';
import { calculateMetricsFromTurns } from '@core/sessions/metrics';
import type { SessionSnapshot } from '@core/sessions/types';
import { debateTurnsOf } from './turns';

/** Totals a stored session of an earlier version carried beside turns without figures. */
export type StoredTotals = Pick<SessionSnapshot, 'tokens_total' | 'tokens_in' | 'tokens_out' | 'cost_total'>;

/**
 * The session's totals, the same on screen, in the saved snapshot and in the
 * history: summed from the turns, the cost by the three parts. Turns without
 * figures (earlier versions) keep the totals stored with them.
 */
export function sessionTotals(turns: readonly Turn[], stored?: StoredTotals | null): CumulativeMetrics {
  const totals = computeCumulativeMetricsFromTurns(turns);
  totals.cost_eur_cumulative = totalSessionCost(totals);
  if (stored && totals.tokens_total_cumulative === 0 && num(stored.tokens_total) > 0) {
    totals.tokens_total_cumulative = num(stored.tokens_total);
    totals.tokens_in_cumulative = num(stored.tokens_in);
    totals.tokens_out_cumulative = num(stored.tokens_out);
    totals.cost_eur_cumulative = num(stored.cost_total);
  }
  return totals;
}

/**
 * The per-model rows of the metrics table: the debate models from the debate
 * turns, the analysis models from the analyses, so that each answer counts once.
 */
export function perModelFigures(turns: readonly Turn[]) {
  return { models: calculateMetricsFromTurns(debateTurnsOf(turns)), analyses: analysisTotalsPerModel(turns) };
}

/** The adaptive measures of the latest debate turn that has them. */
export function currentAdaptiveMetrics(turns: readonly Turn[]): AdaptiveMetrics | null {
  const debate = debateTurnsOf(turns);
  for (let i = debate.length - 1; i >= 0; i -= 1) {
    const found = extractAdaptiveMetrics(debate[i]);
    if (found) return found;
  }
  return null;
}
