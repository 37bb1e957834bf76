// What the session metrics charts plot: model colours, chart points and axis labels.
import { formatAmount, formatNumber } from '@core/localeFormat';
import type { ModelEntry } from '@core/models/catalogue';
import type { Turn } from '@core/service/types';
import { calculateMetricsFromTurns } from '@core/sessions/metrics';
import { routerLevelFromDivergence, routerLevels, type RouterLevel } from './modes';
import { isSynthesisPseudoTurn } from './synthesisTurn';
import {
  computeCumulativeMetricsFromTurns,
  extractAdaptiveMetrics,
  outputsOf,
  type AdaptiveMetrics,
  type CumulativeMetrics,
} from './turnMetrics';

const providerPalettes: Readonly<Record<string, readonly [string, string, string]>> = Object.freeze({
  openai: ['#10A37F', '#0D8A6B', '#14B894'],
  anthropic: ['#D97757', '#C46545', '#E68A6F'],
  google: ['#64A5F7', '#5A9FF6', '#7BB8FA'],
  mistral: ['#E6C200', '#C4A500', '#FFD800'],
  xai: ['#000000', '#333333', '#666666'],
  ollama: ['#7C3AED', '#6D28D9', '#8B5CF6'],
  deepseek: ['#3549b8', '#2a3a96', '#455cd4'],
});
const otherPalette = ['#6B7280', '#4B5563', '#9CA3AF'] as const;
export const UNKNOWN_MODEL_COLOR = '#6B7280';

type CatalogueLike = readonly Pick<ModelEntry, 'id' | 'provider'>[];

/** A model's line colour: its provider's shade by its rank among that provider's models in the list. */
export function providerModelColor(modelId: string, modelIds: readonly string[], models: CatalogueLike): string {
  const providerOf = (id: string) => models.find((m) => m.id === id)?.provider?.toLowerCase();
  const provider = providerOf(modelId);
  if (!provider) return UNKNOWN_MODEL_COLOR;
  const palette = Object.hasOwn(providerPalettes, provider) ? providerPalettes[provider] : otherPalette;
  const sameProvider = modelIds.filter((id) => providerOf(id) === provider);
  const rank = Math.max(0, sameProvider.indexOf(modelId));
  return palette[Math.min(rank, 2)];
}

/** The active-point colour: every channel times 0.85, rounded down. */
export function darkenColor(hex: string): string {
  const match = /^#?([0-9a-f]{6})$/i.exec(hex);
  if (!match) return hex;
  const value = parseInt(match[1], 16);
  const channel = (shift: number) => Math.floor(((value >> shift) & 0xff) * 0.85);
  return `#${[16, 8, 0].map((s) => channel(s).toString(16).padStart(2, '0')).join('')}`;
}

export type ChartDisplay = 'noData' | 'onlyOne' | 'charts';

/** No point, one point, or enough points to draw a line. */
export function chartDisplay(pointCount: number): ChartDisplay {
  if (pointCount <= 0) return 'noData';
  return pointCount === 1 ? 'onlyOne' : 'charts';
}

/** The session cost: the three parts when they add up to something, else the plain total. */
export function totalSessionCost(metrics: Partial<CumulativeMetrics> | null | undefined): number {
  const part = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  const sum =
    part(metrics?.cost_eur_cumulative_models) +
    part(metrics?.cost_eur_cumulative_summaries) +
    part(metrics?.cost_eur_cumulative_syntheses);
  return sum === 0 ? part(metrics?.cost_eur_cumulative) : sum;
}

export interface EvolutionPoint {
  turn: number;
  tokens_total_cumulative: number;
  cost_eur_cumulative: number;
  cost_per_model: Record<string, number>;
  cost_eur_cumulative_summaries: number;
  cost_eur_cumulative_syntheses: number;
}

/**
 * One point per debate turn, labelled with the number of debate turns so far. An
 * analysis adds its cost to the point of the turn it follows, so it never shifts
 * the turn labels. The sums are additive per turn, so each prefix costs one turn.
 */
export function buildEvolutionData(turns: readonly Turn[]): EvolutionPoint[] {
  const points: EvolutionPoint[] = [];
  const running: CumulativeMetrics = computeCumulativeMetricsFromTurns([]);
  const costPerModel: Record<string, number> = {};
  let debateTurns = 0;
  for (const turn of turns) {
    if (!isSynthesisPseudoTurn(turn)) debateTurns += 1;
    const own = computeCumulativeMetricsFromTurns([turn]);
    for (const key of Object.keys(running) as (keyof CumulativeMetrics)[]) running[key] += own[key];
    for (const [model, cost] of Object.entries(calculateMetricsFromTurns([turn]).cost_per_model)) {
      costPerModel[model] = (costPerModel[model] ?? 0) + cost;
    }
    const point: EvolutionPoint = {
      turn: debateTurns,
      tokens_total_cumulative: running.tokens_total_cumulative,
      cost_eur_cumulative: totalSessionCost(running),
      cost_per_model: { ...costPerModel },
      cost_eur_cumulative_summaries: running.cost_eur_cumulative_summaries,
      cost_eur_cumulative_syntheses: running.cost_eur_cumulative_syntheses,
    };
    if (points.length > 0 && points[points.length - 1].turn === point.turn) points[points.length - 1] = point;
    else points.push(point);
  }
  return points;
}

/** Spreads each model's cost into a field "cost_<model id>" for the cost chart. */
export function costChartPoints(points: readonly EvolutionPoint[]): Record<string, number>[] {
  return points.map((p) => {
    const row: Record<string, number> = {
      turn: p.turn,
      cost_eur_cumulative: p.cost_eur_cumulative,
      cost_eur_cumulative_summaries: p.cost_eur_cumulative_summaries,
      cost_eur_cumulative_syntheses: p.cost_eur_cumulative_syntheses,
    };
    for (const [model, cost] of Object.entries(p.cost_per_model ?? {})) row[`cost_${model}`] = cost;
    return row;
  });
}

/** A token count on the axis in the language's short form: 900, "1.8K" (not "2k" beside "900"). */
export function formatTokenTick(value: number, language: string): string {
  return formatNumber(value, language, { notation: 'compact', maximumFractionDigits: 1 });
}

/** Decimals of the cost axis: enough for its highest value to keep two significant digits (from 2 to 6). */
export function costTickDecimals(points: readonly Record<string, number>[]): number {
  let max = 0;
  for (const point of points)
    for (const [field, value] of Object.entries(point))
      if (field !== 'turn' && Number.isFinite(value)) max = Math.max(max, Math.abs(value));
  for (let decimals = 2; decimals < 6; decimals += 1) if (max * 10 ** decimals >= 10) return decimals;
  return 6;
}

/** A cost on the axis in the language's number form; "0" for anything that is not a number. */
export function formatCostTick(value: unknown, language: string, decimals: number): string {
  return typeof value === 'number' && Number.isFinite(value) ? formatAmount(value, language, decimals) : '0';
}

export const BASE_MAX_DEPTH = 50;

export interface AdaptiveChartPoint {
  turn: number;
  interaction_depth_raw?: number;
  interaction_depth_avg?: number;
  interaction_depth_model0?: number;
  interaction_depth_model1?: number;
  interaction_depth_model2?: number;
  interaction_depth_model0_raw?: number;
  interaction_depth_model1_raw?: number;
  interaction_depth_model2_raw?: number;
  convergence?: undefined;
  novelty_avg?: undefined;
  divergence_adjusted?: number | null;
}

export interface AdaptiveChartData {
  points: AdaptiveChartPoint[];
  maxDepth: number;
  /** the first turn's models, in step order */
  modelIds: string[];
}

function firstTurnModels(turn: Turn | undefined): string[] {
  const ids: string[] = [];
  const steps = Array.isArray(turn?.cycles?.[0]?.steps) ? turn.cycles[0].steps : [];
  for (const step of steps) {
    const id =
      (Array.isArray(step?.model_ids) && typeof step.model_ids[0] === 'string' ? step.model_ids[0] : undefined) ??
      outputsOf(step?.output_payload)[0]?.model_id;
    if (typeof id === 'string' && id && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function adaptiveChartData(turns: readonly Turn[]): AdaptiveChartData {
  // Labelled by debate turn, like the evolution points: analyses take a turn index too.
  const measured: { label: number; metrics: AdaptiveMetrics }[] = [];
  let debateTurns = 0;
  for (const turn of turns) {
    if (isSynthesisPseudoTurn(turn)) continue;
    debateTurns += 1;
    const metrics = extractAdaptiveMetrics(turn);
    if (metrics) measured.push({ label: debateTurns, metrics });
  }
  const largest = Math.max(0, ...measured.flatMap((m) => m.metrics.interaction_depths.filter(finite)));
  const maxDepth = Math.max(BASE_MAX_DEPTH, largest);
  const points = measured.map(({ label, metrics }) => {
    const depths = metrics.interaction_depths;
    const known = depths.filter(finite);
    const mean = known.length > 0 ? known.reduce((s, d) => s + d, 0) / known.length : undefined;
    const point: AdaptiveChartPoint = {
      turn: label,
      interaction_depth_raw: mean,
      interaction_depth_avg: mean === undefined ? undefined : mean / maxDepth,
      convergence: undefined,
      novelty_avg: undefined,
      divergence_adjusted: metrics.divergence_adjusted,
    };
    for (const i of [0, 1, 2] as const) {
      const depth = depths[i];
      if (!finite(depth)) continue;
      point[`interaction_depth_model${i}`] = depth / maxDepth;
      point[`interaction_depth_model${i}_raw`] = depth;
    }
    return point;
  });
  return { points, maxDepth, modelIds: firstTurnModels(turns.find((t) => !isSynthesisPseudoTurn(t))) };
}

const levelColors: Readonly<Record<RouterLevel, string>> = Object.freeze({
  CONSENSUS: '#3b82f6',
  COOPERATIVE: '#22c55e',
  MODERATE_CRITIC: '#eab308',
  COMBATIVE: '#f97316',
  REFUTATIVE: '#ef4444',
});

export function routerLevelColor(divergence: number): string {
  return levelColors[routerLevelFromDivergence(divergence)];
}

export const routerPillars = Object.freeze([0, 0.25, 0.5, 0.75, 1] as const);
export { routerLevelFromDivergence, routerLevels };
