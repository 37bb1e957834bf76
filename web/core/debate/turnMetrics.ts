// Reads the metrics that the service puts inside a turn's steps. Pure functions.
import type {
  ModelOutput,
  RouterRecommendation,
  StepMetrics,
  StepOutputPayload,
  Turn,
  TurnStep,
} from '@core/service/types';
import type { PerModelTotals, SessionConfig, SessionTotals, TurnMetricsSummary } from '@core/sessions/types';
import { debateModeDivergence, debateModeFromDivergence, isDebateMode } from './modes';
import { isSynthesisPseudoTurn } from './synthesisTurn';

export interface CumulativeMetrics {
  tokens_in_cumulative: number;
  tokens_out_cumulative: number;
  tokens_total_cumulative: number;
  cost_eur_cumulative: number;
  tokens_in_cumulative_models: number;
  tokens_out_cumulative_models: number;
  tokens_total_cumulative_models: number;
  cost_eur_cumulative_models: number;
  tokens_in_cumulative_summaries: number;
  tokens_out_cumulative_summaries: number;
  tokens_total_cumulative_summaries: number;
  cost_eur_cumulative_summaries: number;
  tokens_in_cumulative_syntheses: number;
  tokens_out_cumulative_syntheses: number;
  tokens_total_cumulative_syntheses: number;
  cost_eur_cumulative_syntheses: number;
}

export interface TurnTotals {
  tokens_in_total_turn: number;
  tokens_out_total_turn: number;
  tokens_total_turn: number;
  cost_eur_turn: number;
}

export interface AdaptiveMetrics {
  interaction_depths: number[];
  divergence_adjusted: number | null;
  router_recommendations?: RouterRecommendation[];
}

export interface TurnIndexAnalysis {
  count: number;
  minTurnIndex: number | null;
  maxTurnIndex: number | null;
  turnIndexRange: [number, number] | null;
  gaps: number[];
  isContinuous: boolean;
  hasGaps: boolean;
}

export interface FallbackTotals {
  tokens_total?: number;
  cost_total?: number;
}

const cumulativeFields = [
  'tokens_in_cumulative',
  'tokens_out_cumulative',
  'tokens_total_cumulative',
  'cost_eur_cumulative',
  'tokens_in_cumulative_models',
  'tokens_out_cumulative_models',
  'tokens_total_cumulative_models',
  'cost_eur_cumulative_models',
  'tokens_in_cumulative_summaries',
  'tokens_out_cumulative_summaries',
  'tokens_total_cumulative_summaries',
  'cost_eur_cumulative_summaries',
  'tokens_in_cumulative_syntheses',
  'tokens_out_cumulative_syntheses',
  'tokens_total_cumulative_syntheses',
  'cost_eur_cumulative_syntheses',
] as const satisfies readonly (keyof CumulativeMetrics)[];

export function emptyCumulativeMetrics(): CumulativeMetrics {
  return Object.fromEntries(cumulativeFields.map((f) => [f, 0])) as unknown as CumulativeMetrics;
}

export function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function addToMap(target: Record<string, number>, key: string, amount: number): void {
  target[key] = (target[key] ?? 0) + amount;
}

/** A model answer's figures: a turn's output or a stored analysis. */
export interface AnswerFigures {
  model_id?: string;
  tokens_in?: number;
  tokens_out?: number;
  cost_eur?: number;
  latency_ms?: number;
}

export type AnswerTotals = SessionTotals &
  PerModelTotals &
  Partial<Pick<TurnMetricsSummary, 'tokens_in_per_model' | 'tokens_out_per_model'>>;

export function emptyAnswerTotals(): SessionTotals & PerModelTotals {
  return {
    tokens_total: 0,
    tokens_in: 0,
    tokens_out: 0,
    cost_total: 0,
    latency_total: 0,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
  };
}

/**
 * The one sum of model answers: adds an answer's tokens, cost and (unless
 * `withLatency` is false) latency to the totals and to the per-model maps that
 * the target keeps. An answer without a model counts as "unknown".
 */
export function addAnswer(target: AnswerTotals, answer: AnswerFigures, withLatency = true): void {
  const model = typeof answer.model_id === 'string' && answer.model_id ? answer.model_id : 'unknown';
  const tokensIn = num(answer.tokens_in);
  const tokensOut = num(answer.tokens_out);
  const cost = num(answer.cost_eur);
  target.tokens_in += tokensIn;
  target.tokens_out += tokensOut;
  target.tokens_total += tokensIn + tokensOut;
  target.cost_total += cost;
  addToMap(target.tokens_per_model, model, tokensIn + tokensOut);
  if (target.tokens_in_per_model) addToMap(target.tokens_in_per_model, model, tokensIn);
  if (target.tokens_out_per_model) addToMap(target.tokens_out_per_model, model, tokensOut);
  addToMap(target.cost_per_model, model, cost);
  if (!withLatency) return;
  const latency = num(answer.latency_ms);
  target.latency_total += latency;
  addToMap(target.latency_per_model, model, latency);
}

/** A payload's outputs: usually a list, sometimes a single record, sometimes absent. */
export function outputsOf(payload: StepOutputPayload | null | undefined): ModelOutput[] {
  const outputs = payload?.outputs;
  if (Array.isArray(outputs)) return outputs.filter(isObject) as ModelOutput[];
  return isObject(outputs) ? [outputs as ModelOutput] : [];
}

/** Every step of every cycle, in order; turns of older versions may lack cycles or steps. */
export function stepsOf(turn: Turn | null | undefined): TurnStep[] {
  const cycles = Array.isArray(turn?.cycles) ? turn.cycles : [];
  const steps: TurnStep[] = [];
  for (const cycle of cycles) {
    if (Array.isArray(cycle?.steps)) steps.push(...cycle.steps.filter(isObject));
  }
  return steps;
}

function metricsOf(step: TurnStep): StepMetrics | undefined {
  const metrics = step.output_payload?.metrics;
  return isObject(metrics) ? metrics : undefined;
}

export function extractTurnMetrics(turn: Turn | null | undefined): TurnTotals | undefined {
  const sums = emptyAnswerTotals();
  for (const step of stepsOf(turn)) {
    if (!step.output_payload) continue;
    const metrics = metricsOf(step);
    if (metrics && Object.hasOwn(metrics, 'tokens_in_total_turn')) {
      return {
        tokens_in_total_turn: num(metrics.tokens_in_total_turn),
        tokens_out_total_turn: num(metrics.tokens_out_total_turn),
        tokens_total_turn: num(metrics.tokens_total_turn),
        cost_eur_turn: num(metrics.cost_eur_turn),
      };
    }
    for (const output of outputsOf(step.output_payload)) addAnswer(sums, output, false);
  }
  if (sums.tokens_in > 0 || sums.tokens_out > 0) {
    return {
      tokens_in_total_turn: sums.tokens_in,
      tokens_out_total_turn: sums.tokens_out,
      tokens_total_turn: sums.tokens_in + sums.tokens_out,
      cost_eur_turn: sums.cost_total,
    };
  }
  return undefined;
}

export function extractCumulativeMetrics(turn: Turn | null | undefined): CumulativeMetrics | undefined {
  let result: CumulativeMetrics | undefined;
  for (const step of stepsOf(turn)) {
    const metrics = metricsOf(step);
    if (!metrics || !Object.hasOwn(metrics, 'tokens_in_cumulative')) continue;
    const record = metrics as Record<string, unknown>;
    result = Object.fromEntries(cumulativeFields.map((f) => [f, num(record[f])])) as unknown as CumulativeMetrics;
    const hasModels = 'tokens_total_cumulative_models' in metrics || 'cost_eur_cumulative_models' in metrics;
    const hasSummaries = 'cost_eur_cumulative_summaries' in metrics;
    const hasSyntheses = 'cost_eur_cumulative_syntheses' in metrics;
    if (!hasModels && !hasSummaries && !hasSyntheses) {
      console.warn(
        '[extractCumulativeMetrics] Separate metrics not present in payload. Turn created before backend changes?',
        {
          turn_index: turn?.turn_index,
          step_type: step.step_type,
          has_models: hasModels,
          has_summaries: hasSummaries,
          has_syntheses: hasSyntheses,
        },
      );
    }
  }
  return result;
}

/** Turns of earlier versions carry the mode and level as `debateMode` and `divergenceLevel`. */
function turnDebateMode(sp: Turn['strategy_params'] | undefined): unknown {
  return sp?.debate_mode ?? sp?.debateMode;
}

function turnDivergenceLevel(sp: Turn['strategy_params'] | undefined): number | undefined {
  const level = sp?.divergence_level ?? sp?.divergenceLevel;
  return typeof level === 'number' && Number.isFinite(level) ? level : undefined;
}

function turnDivergence(turn: Turn | null | undefined): number | undefined {
  return debateModeDivergence(turnDebateMode(turn?.strategy_params) as string | undefined);
}

function recommendationList(value: unknown): RouterRecommendation[] | undefined {
  return Array.isArray(value) && value.length > 0 ? (value as RouterRecommendation[]) : undefined;
}

export function extractAdaptiveMetrics(turn: Turn | null | undefined): AdaptiveMetrics | undefined {
  const modeDivergence = turnDivergence(turn);
  let result: AdaptiveMetrics | undefined;
  for (const step of stepsOf(turn)) {
    const metrics = metricsOf(step);
    const adaptive = metrics?.adaptive_metrics;
    if (!metrics || !isObject(adaptive)) continue;
    const divergence =
      modeDivergence ?? (typeof adaptive.divergence_adjusted === 'number' ? adaptive.divergence_adjusted : null);
    result = {
      interaction_depths: Array.isArray(adaptive.interaction_depths) ? adaptive.interaction_depths : [],
      divergence_adjusted: divergence,
    };
    const recommendations = recommendationList(metrics.router_recommendations);
    if (recommendations) result.router_recommendations = recommendations;
  }

  if (!result?.router_recommendations) {
    const fromParams = recommendationList(turn?.strategy_params?.router_recommendations);
    if (fromParams) {
      result = result
        ? { ...result, router_recommendations: fromParams }
        : { interaction_depths: [], divergence_adjusted: modeDivergence ?? null, router_recommendations: fromParams };
    } else if (!result && modeDivergence !== undefined) {
      result = { interaction_depths: [], divergence_adjusted: modeDivergence };
    }
  } else if (result.divergence_adjusted === null && modeDivergence !== undefined) {
    result = { ...result, divergence_adjusted: modeDivergence };
  }
  return result;
}

/** The first summary-performing step with a non-zero figure, else the first one, else zeros. */
function summaryPart(turn: Turn): { tokensIn: number; tokensOut: number; cost: number } {
  let part = { tokensIn: 0, tokensOut: 0, cost: 0 };
  for (const step of stepsOf(turn)) {
    const metrics = metricsOf(step);
    if (metrics?.context_summary_performed !== true) continue;
    part = {
      tokensIn: num(metrics.context_summary_tokens_in),
      tokensOut: num(metrics.context_summary_tokens_out),
      cost: num(metrics.context_summary_cost),
    };
    if (part.tokensIn !== 0 || part.tokensOut !== 0 || part.cost !== 0) break;
  }
  return part;
}

type Part = 'models' | 'summaries' | 'syntheses';

function addPart(target: CumulativeMetrics, part: Part, tokensIn: number, tokensOut: number, cost: number): void {
  target[`tokens_in_cumulative_${part}`] += tokensIn;
  target[`tokens_out_cumulative_${part}`] += tokensOut;
  target[`tokens_total_cumulative_${part}`] += tokensIn + tokensOut;
  target[`cost_eur_cumulative_${part}`] += cost;
}

export function computeCumulativeMetricsFromTurns(
  turns: readonly Turn[] | null | undefined,
  fallback?: FallbackTotals | null,
): CumulativeMetrics {
  const result = emptyCumulativeMetrics();
  const list = Array.isArray(turns) ? turns : [];
  if (list.length === 0) return result;
  const parts: Part[] = ['models', 'summaries', 'syntheses'];

  for (const turn of list) {
    const isAnalysis = isSynthesisPseudoTurn(turn);
    const totals = extractTurnMetrics(turn);
    if (!totals && !isAnalysis) continue;
    const t = totals ?? { tokens_in_total_turn: 0, tokens_out_total_turn: 0, tokens_total_turn: 0, cost_eur_turn: 0 };
    const summary = summaryPart(turn);
    addPart(result, 'summaries', summary.tokensIn, summary.tokensOut, summary.cost);

    if (isAnalysis) {
      const anyTotal =
        t.tokens_in_total_turn > 0 || t.tokens_out_total_turn > 0 || t.tokens_total_turn > 0 || t.cost_eur_turn > 0;
      const sp = turn.strategy_params ?? {};
      if (anyTotal) addPart(result, 'syntheses', t.tokens_in_total_turn, t.tokens_out_total_turn, t.cost_eur_turn);
      else
        addPart(
          result,
          'syntheses',
          num(sp.synthesis_tokens_in),
          num(sp.synthesis_tokens_out),
          num(sp.synthesis_cost_eur),
        );
    } else {
      // The summary's tokens are taken out of the model part, its cost is not.
      addPart(
        result,
        'models',
        t.tokens_in_total_turn - summary.tokensIn,
        t.tokens_out_total_turn - summary.tokensOut,
        t.cost_eur_turn,
      );
    }

    result.tokens_in_cumulative = parts.reduce((s, p) => s + result[`tokens_in_cumulative_${p}`], 0);
    result.tokens_out_cumulative = parts.reduce((s, p) => s + result[`tokens_out_cumulative_${p}`], 0);
    result.tokens_total_cumulative = parts.reduce((s, p) => s + result[`tokens_total_cumulative_${p}`], 0);
    result.cost_eur_cumulative = parts.reduce((s, p) => s + result[`cost_eur_cumulative_${p}`], 0);
  }

  if (fallback && result.tokens_total_cumulative === 0) {
    result.tokens_total_cumulative = num(fallback.tokens_total);
    result.cost_eur_cumulative = num(fallback.cost_total);
    for (const turn of list) {
      const totals = extractTurnMetrics(turn);
      result.tokens_in_cumulative += totals?.tokens_in_total_turn ?? 0;
      result.tokens_out_cumulative += totals?.tokens_out_total_turn ?? 0;
    }
  }
  return result;
}

export function analyzeTurnIndexes(turns: readonly Turn[] | null | undefined): TurnIndexAnalysis {
  const none: TurnIndexAnalysis = {
    count: 0,
    minTurnIndex: null,
    maxTurnIndex: null,
    turnIndexRange: null,
    gaps: [],
    isContinuous: true,
    hasGaps: false,
  };
  if (!Array.isArray(turns) || turns.length === 0) return none;
  const indexes = turns
    .map((t) => t?.turn_index)
    .filter((i): i is number => typeof i === 'number' && Number.isFinite(i))
    .sort((a, b) => a - b);
  if (indexes.length === 0) return { ...none, count: turns.length };

  const min = indexes[0];
  const max = indexes[indexes.length - 1];
  const present = new Set(indexes);
  const gaps: number[] = [];
  for (let i = Math.ceil(min); i <= max; i += 1) {
    if (!present.has(i)) gaps.push(i);
  }
  return {
    count: indexes.length,
    minTurnIndex: min,
    maxTurnIndex: max,
    turnIndexRange: [min, max],
    gaps,
    isContinuous: gaps.length === 0 && indexes.length === max - min + 1,
    hasGaps: gaps.length > 0,
  };
}

export function formatTurnIndexAnalysis(analysis: TurnIndexAnalysis): string {
  if (analysis.count === 0) return 'NO_TURNS';
  const pieces = [
    `count=${analysis.count}`,
    `turn_index_range=[${analysis.minTurnIndex ?? ''}..${analysis.maxTurnIndex ?? ''}]`,
  ];
  if (analysis.gaps.length > 0) {
    const extra = analysis.gaps.length > 10 ? `... (+${analysis.gaps.length - 10} autres)` : '';
    pieces.push(`gaps=[${analysis.gaps.slice(0, 10).join(',')}${extra}]`, `missing=${analysis.gaps.length} tours`);
  } else {
    pieces.push('continuous=true');
  }
  return pieces.join(', ');
}

interface ModelListEntry {
  id: string;
  enabled?: boolean;
}

/**
 * Rebuilds a stored configuration from a turn's echoed parameters. `models` is the
 * settings' model list; selected models are kept to the enabled ones unless none is.
 */
export function extractConfigFromTurn(
  turn: Turn | null | undefined,
  models: readonly ModelListEntry[] = [],
): SessionConfig | undefined {
  const sp = turn?.strategy_params;
  if (!isObject(sp)) return undefined;

  let selectedModels: string[] = Array.isArray(sp.selected_models)
    ? sp.selected_models.filter((m): m is string => typeof m === 'string')
    : [];
  if (selectedModels.length === 0) {
    const seen = new Set<string>();
    for (const step of stepsOf(turn)) {
      const ids = [
        ...(Array.isArray(step.model_ids) ? step.model_ids : []),
        ...outputsOf(step.output_payload).map((o) => o.model_id),
      ];
      for (const id of ids) {
        if (typeof id === 'string' && !seen.has(id)) seen.add(id);
      }
    }
    selectedModels = [...seen];
  }
  const enabled = new Set(models.filter((m) => m.enabled !== false).map((m) => m.id));
  const enabledSelection = selectedModels.filter((m) => enabled.has(m));
  if (enabledSelection.length > 0) selectedModels = enabledSelection;

  const divergence = turnDivergenceLevel(sp);
  const mode = turnDebateMode(sp);
  const debateMode = isDebateMode(mode)
    ? mode
    : divergence !== undefined
      ? debateModeFromDivergence(divergence)
      : 'balanced';
  const hasAliases = sp.model_aliases !== undefined && sp.model_aliases !== null;

  return {
    selectedModels,
    systemPrompts: isObject(sp.system_prompts) ? (sp.system_prompts as Record<string, string>) : {},
    maxInputTokens: typeof sp.max_input_tokens_per_model === 'number' ? sp.max_input_tokens_per_model : 8000,
    maxOutputTokens: typeof sp.max_output_tokens_per_model === 'number' ? sp.max_output_tokens_per_model : 2000,
    initialPrompt: typeof sp.initial_prompt === 'string' ? sp.initial_prompt : '',
    debateMode,
    divergenceLevel: divergence ?? 0.5,
    summaryModelId: typeof sp.summary_model_id === 'string' ? sp.summary_model_id : null,
    summaryEveryNTurns: typeof sp.summary_every_n_turns === 'number' ? sp.summary_every_n_turns : 3,
    maxSummaryTokens: typeof sp.max_summary_tokens === 'number' ? sp.max_summary_tokens : 800,
    anonymizationEnabled: typeof sp.anonymization_enabled === 'boolean' ? sp.anonymization_enabled : hasAliases,
    synthesisAnonymizationEnabled:
      sp.anonymize_in_synthesis === true || (sp.anonymize_in_synthesis === undefined && hasAliases),
  };
}
