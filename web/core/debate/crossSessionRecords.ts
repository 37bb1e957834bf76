// What a cross dialogue screen stores of its session and reads back: the snapshot of a
// save, the analyses list, the configuration and metrics of a loaded session, and the
// save status. Pure functions.
import type { RouterRecommendation, StrategySpecificState, Turn } from '@core/service/types';
import { calculateMetricsFromTurns } from '@core/sessions/metrics';
import { matches, recordFromPseudoTurn } from '@core/exports/timeline';
import type { SessionConfig, SessionSnapshot, StoredRouterRecommendation, SynthesisRecord } from '@core/sessions/types';
import type { ModelGenerationOverrides, SynthesisGenerationParams } from './generationParams';
import { isDebateMode, normalizeDebateMode, type DebateMode } from './modes';
import { isSynthesisPseudoTurn, countDebateTurns, type SynthesisPseudoTurnParams } from './synthesisTurn';
import {
  computeCumulativeMetricsFromTurns,
  emptyCumulativeMetrics,
  num,
  type AdaptiveMetrics,
  type CumulativeMetrics,
} from './turnMetrics';
import { lastStrategyStateInTurns, type CrossConfig, type CrossVariant } from './crossDialogue';
import { totalSessionCost } from './metricsCharts';

export const TITLE_MAX_CHARS = 70;
export const DEFAULT_TITLE_KEY = 'strategies:crossDialogue.view.fallbacks.defaultTitle';

export { totalSessionCost as totalCost };

// ---------------------------------------------------------------- analyses

function paramsOf(turn: Turn): SynthesisPseudoTurnParams {
  return (turn.strategy_params ?? {}) as SynthesisPseudoTurnParams;
}

/** The analysis record of a pseudo-turn; the numbered form goes into saved snapshots. */
export function synthesisRecordOf(
  turn: Turn,
  withNumber: boolean,
  now: () => string = () => new Date().toISOString(),
): SynthesisRecord {
  const record = recordFromPseudoTurn(turn, now());
  if (!withNumber) delete record.synthesis_number;
  return record;
}

function recordKey(record: SynthesisRecord): string {
  return record.synthesis_id ?? `${record.synthesis_mode ?? 'unknown'}_${record.timestamp}`;
}

/** Merges the analyses among the listed entries into the list: keyed, newest replacing, oldest first. */
export function mergeAnalyses(list: readonly SynthesisRecord[], entries: readonly Turn[]): SynthesisRecord[] {
  const byKey = new Map<string, SynthesisRecord>();
  for (const record of list) byKey.set(recordKey(record), record);
  for (const turn of entries) {
    if (!isSynthesisPseudoTurn(turn)) continue;
    const record = synthesisRecordOf(turn, false);
    byKey.set(recordKey(record), record);
  }
  return [...byKey.values()].sort((a, b) => Date.parse(a.timestamp) - Date.parse(b.timestamp));
}

/**
 * The analyses a stored session keeps only as records: those whose pseudo-turn left
 * the list with the turns they follow (a list an earlier version cut to its last
 * turns). A record that follows a turn still held, without its pseudo-turn, is an
 * analysis that was cancelled: it is none of the session's.
 */
export function analysesKeptAsRecords(records: readonly SynthesisRecord[], turns: readonly Turn[]): SynthesisRecord[] {
  const pseudo = turns.filter(isSynthesisPseudoTurn);
  const held = turns
    .filter((t) => !isSynthesisPseudoTurn(t))
    .map((t) => t.turn_index)
    .filter((i): i is number => typeof i === 'number');
  const firstHeld = held.length > 0 ? Math.min(...held) : Number.POSITIVE_INFINITY;
  return records.filter(
    (record) => !pseudo.some((turn) => matches(turn, record)) && num(record.turn_index) < firstHeld,
  );
}

// ---------------------------------------------------------------- router recommendations

/** A stored recommendation; the turn and previous level are kept so that a reload shows them again. */
export type KeptRouterRecommendation = StoredRouterRecommendation & { turn_index?: number; previous_level?: number };

function timestampText(value: number | string | undefined, now: () => string): string {
  if (typeof value === 'number' && Number.isFinite(value)) return new Date(value).toISOString();
  if (typeof value === 'string' && value) return value;
  return now();
}

export function storeRouterRecommendations(
  recommendations: readonly RouterRecommendation[],
  now: () => string = () => new Date().toISOString(),
): KeptRouterRecommendation[] {
  return recommendations.map((r) => ({
    recommended_pillar: r.recommended_level,
    reasoning: r.reasoning,
    timestamp: timestampText(r.timestamp, now),
    turn_index: r.turn_index,
    previous_level: r.previous_level,
  }));
}

export function readRouterRecommendations(stored: readonly KeptRouterRecommendation[]): RouterRecommendation[] {
  return stored.map((r) => {
    const time = Date.parse(r.timestamp);
    return {
      turn_index: typeof r.turn_index === 'number' ? r.turn_index : 0,
      recommended_level: typeof r.recommended_pillar === 'number' ? r.recommended_pillar : Number(r.recommended_pillar),
      reasoning: r.reasoning,
      previous_level: typeof r.previous_level === 'number' ? r.previous_level : 0.5,
      timestamp: Number.isFinite(time) ? time : Date.now(),
    };
  });
}

// ---------------------------------------------------------------- snapshot of a save

export interface SnapshotInput {
  variant: CrossVariant;
  sessionId: string;
  turns: readonly Turn[];
  config: CrossConfig | null;
  /** the view store's cumulative metrics */
  storeMetrics: CumulativeMetrics;
  adaptiveMetrics: AdaptiveMetrics | null;
  /** the form's debate mode, overrides and session analysis temperatures */
  formDebateMode: DebateMode;
  generationOverrides: ModelGenerationOverrides;
  sessionSynthesisParams: SynthesisGenerationParams;
  strategyState: StrategySpecificState | null;
  /** the saved snapshot of this session, for its creation time */
  previous?: SessionSnapshot | null;
  /** "save": the save action; "leave": the save of a session left by "New session" */
  purpose: 'save' | 'leave';
  /** the analyses list of the view, used by "leave" */
  analyses?: readonly SynthesisRecord[];
  defaultTitle: string;
  now?: () => string;
}

function mean(values: readonly number[]): number | null {
  return values.length === 0 ? null : values.reduce((s, v) => s + v, 0) / values.length;
}

/** The snapshot a cross dialogue screen saves. */
export function buildCrossSnapshot(input: SnapshotInput): SessionSnapshot {
  const now = input.now ?? (() => new Date().toISOString());
  const { variant, config, turns } = input;
  const adaptive = variant.id === 'adaptive';
  // Per model, the debate answers, as the screen lists them; the analyses count in the totals.
  const perModel = calculateMetricsFromTurns(turns.filter((t) => !isSynthesisPseudoTurn(t)));
  let totals: CumulativeMetrics = input.storeMetrics ?? emptyCumulativeMetrics();
  if (input.purpose === 'save' && adaptive) {
    const recomputed = computeCumulativeMetricsFromTurns(turns);
    if (recomputed.tokens_total_cumulative > 0) totals = recomputed;
  }
  const subject = config?.initialPrompt ?? '';
  const title = subject ? subject.slice(0, TITLE_MAX_CHARS) : input.defaultTitle;
  const stamp = now();

  const stored: SessionConfig = {
    selectedModels: config?.selectedModels ?? [],
    systemPrompts: config?.systemPrompts ?? {},
    initialPrompt: subject,
    maxInputTokens: config?.maxInputTokensPerModel || (adaptive ? 3000 : 8000),
    maxOutputTokens: config?.maxOutputTokensPerModel || 1000,
    summaryModelId: config?.summaryModelId ?? null,
    enableSummary: config?.enableSummary ?? true,
    maxSummaryTokens: config?.maxSummaryTokens ?? variant.summaryTokens,
    anonymizationEnabled: config?.anonymizationEnabled ?? false,
    synthesisAnonymizationEnabled: false,
    debateMode: adaptive ? normalizeDebateMode(config?.debateMode ?? input.formDebateMode) : 'balanced',
  };
  if (adaptive && Object.keys(input.generationOverrides).length > 0)
    stored.modelGenerationParams = input.generationOverrides;
  if (Object.keys(input.sessionSynthesisParams).length > 0)
    stored.sessionSynthesisGenerationParams = input.sessionSynthesisParams;
  if (adaptive && input.adaptiveMetrics) {
    stored.adaptiveMetrics = {
      convergence_score: null,
      novelty_score: null,
      interaction_depth: mean(input.adaptiveMetrics.interaction_depths ?? []),
      divergence_adjusted: input.adaptiveMetrics.divergence_adjusted,
    };
    stored.routerRecommendations = storeRouterRecommendations(input.adaptiveMetrics.router_recommendations ?? [], now);
  }

  const useStoreTotals = input.purpose === 'leave' || !adaptive;
  const snapshot: SessionSnapshot = {
    id: input.sessionId,
    title,
    createdAt: input.previous?.createdAt ?? stamp,
    updatedAt: stamp,
    strategyId: variant.strategyId,
    tokens_total: num(totals.tokens_total_cumulative),
    tokens_in: useStoreTotals ? perModel.tokens_in : totals.tokens_in_cumulative || perModel.tokens_in,
    tokens_out: useStoreTotals ? perModel.tokens_out : totals.tokens_out_cumulative || perModel.tokens_out,
    cost_total: adaptive ? totalSessionCost(totals) : num(totals.cost_eur_cumulative),
    latency_total: perModel.latency_total,
    tokens_per_model: perModel.tokens_per_model,
    cost_per_model: perModel.cost_per_model,
    latency_per_model: perModel.latency_per_model,
    turnCount: countDebateTurns(turns),
    turns: [...turns],
    config: stored,
  };
  if (adaptive) {
    const state =
      input.purpose === 'leave' ? input.strategyState : (input.strategyState ?? lastStrategyStateInTurns(turns));
    if (state) snapshot.strategy_specific_state = state;
  }
  let syntheses: SynthesisRecord[] = turns
    .filter(isSynthesisPseudoTurn)
    .map((t) => synthesisRecordOf(t, adaptive, now));
  if (input.purpose === 'leave' && adaptive) {
    const fromState = (input.strategyState?.cross_dialogue_adaptive as { syntheses?: SynthesisRecord[] } | undefined)
      ?.syntheses;
    syntheses =
      input.analyses && input.analyses.length > 0 ? [...input.analyses] : Array.isArray(fromState) ? fromState : [];
  }
  if (syntheses.length > 0) snapshot.syntheses = syntheses;
  return snapshot;
}

// ---------------------------------------------------------------- loading

export interface LoadedCrossSession {
  turns: Turn[];
  cumulative: CumulativeMetrics;
  adaptiveMetrics: AdaptiveMetrics | null;
  config: CrossConfig;
  generationOverrides: ModelGenerationOverrides | null;
  /** undefined: the state is left as it was */
  strategyState: StrategySpecificState | undefined;
  analyses: SynthesisRecord[];
  sessionSynthesisParams: SynthesisGenerationParams;
  /** the state given to the service's restore: the snapshot's own when not empty */
  restoreState: StrategySpecificState | undefined;
  strategyId: string;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}

/** The summary switch of a stored configuration. */
export function storedEnableSummary(config: SessionConfig): boolean {
  if (typeof config.enableSummary === 'boolean') return config.enableSummary;
  return config.summaryEveryNTurns !== undefined && config.summaryEveryNTurns !== 0;
}

/** The configuration of a loaded session as the view store holds it. */
export function viewConfigFromStored(variant: CrossVariant, config: SessionConfig): CrossConfig {
  const result: CrossConfig = {
    selectedModels: Array.isArray(config.selectedModels) ? config.selectedModels : [],
    systemPrompts: isObject(config.systemPrompts) ? (config.systemPrompts as Record<string, string>) : {},
    maxInputTokensPerModel: num(config.maxInputTokens) || variant.firstInputTokens,
    maxOutputTokensPerModel: num(config.maxOutputTokens) || variant.firstOutputTokens,
    initialPrompt: config.initialPrompt ?? '',
    summaryModelId: config.summaryModelId || null,
    enableSummary: storedEnableSummary(config),
    maxSummaryTokens: num(config.maxSummaryTokens) || variant.summaryTokens,
    debateMode: variant.id === 'adaptive' && isDebateMode(config.debateMode) ? config.debateMode : 'balanced',
    anonymizationEnabled: config.anonymizationEnabled ?? false,
    synthesisAnonymizationEnabled: config.synthesisAnonymizationEnabled ?? false,
  };
  if (variant.id === 'adaptive' && isObject(config.modelGenerationParams))
    result.modelGenerationParams = config.modelGenerationParams;
  return result;
}

/** Reads a stored snapshot with turns into what the screen shows. */
export function loadCrossSnapshot(variant: CrossVariant, snapshot: SessionSnapshot): LoadedCrossSession {
  const adaptive = variant.id === 'adaptive';
  const turns = [...snapshot.turns];
  const recomputed = computeCumulativeMetricsFromTurns(turns);
  const or = (value: number, fallback: unknown) => (value ? value : num(fallback));
  const cumulative: CumulativeMetrics = {
    ...recomputed,
    tokens_in_cumulative: or(recomputed.tokens_in_cumulative, snapshot.tokens_in),
    tokens_out_cumulative: or(recomputed.tokens_out_cumulative, snapshot.tokens_out),
    tokens_total_cumulative: or(recomputed.tokens_total_cumulative, snapshot.tokens_total),
    tokens_in_cumulative_models: or(recomputed.tokens_in_cumulative_models, snapshot.tokens_in),
    tokens_out_cumulative_models: or(recomputed.tokens_out_cumulative_models, snapshot.tokens_out),
    tokens_total_cumulative_models: or(recomputed.tokens_total_cumulative_models, snapshot.tokens_total),
    cost_eur_cumulative_models: adaptive
      ? or(recomputed.cost_eur_cumulative_models, snapshot.cost_total)
      : recomputed.cost_eur_cumulative_models,
  };
  cumulative.cost_eur_cumulative = adaptive
    ? totalSessionCost(cumulative) || recomputed.cost_eur_cumulative || num(snapshot.cost_total)
    : recomputed.cost_eur_cumulative || num(snapshot.cost_total);

  const stored = isObject(snapshot.config) ? snapshot.config : {};
  let adaptiveMetrics: AdaptiveMetrics | null = null;
  if (adaptive && isObject(stored.adaptiveMetrics)) {
    adaptiveMetrics = {
      interaction_depths: [],
      divergence_adjusted: stored.adaptiveMetrics.divergence_adjusted ?? null,
      router_recommendations: readRouterRecommendations(
        Array.isArray(stored.routerRecommendations) ? (stored.routerRecommendations as KeptRouterRecommendation[]) : [],
      ),
    };
  }
  const config = viewConfigFromStored(variant, stored);
  const ownState = isObject(snapshot.strategy_specific_state)
    ? (snapshot.strategy_specific_state as StrategySpecificState)
    : undefined;
  const strategyState = adaptive ? (ownState ?? lastStrategyStateInTurns(turns)) : undefined;
  let analyses: SynthesisRecord[] = [];
  if (adaptive) {
    const fromState = (strategyState?.cross_dialogue_adaptive as { syntheses?: SynthesisRecord[] } | undefined)
      ?.syntheses;
    analyses =
      Array.isArray(snapshot.syntheses) && snapshot.syntheses.length > 0
        ? snapshot.syntheses
        : Array.isArray(fromState)
          ? fromState
          : [];
  }
  return {
    turns,
    cumulative,
    adaptiveMetrics,
    config,
    generationOverrides: config.modelGenerationParams ?? null,
    strategyState,
    analyses,
    sessionSynthesisParams: isObject(stored.sessionSynthesisGenerationParams)
      ? (stored.sessionSynthesisGenerationParams as SynthesisGenerationParams)
      : {},
    restoreState: ownState && Object.keys(ownState).length > 0 ? ownState : undefined,
    strategyId: snapshot.strategyId || variant.strategyId,
  };
}

/** Sum per analysis model of the analyses' tokens and cost, for the metrics panel. */
export function analysisTotalsPerModel(turns: readonly Turn[]): {
  tokens: Record<string, { in: number; out: number }>;
  cost: Record<string, number>;
} {
  const tokens: Record<string, { in: number; out: number }> = {};
  const cost: Record<string, number> = {};
  for (const turn of turns) {
    if (!isSynthesisPseudoTurn(turn)) continue;
    const sp = paramsOf(turn);
    const model = sp.synthesis_model_id;
    if (!model) continue;
    const entry = (tokens[model] ??= { in: 0, out: 0 });
    entry.in += num(sp.synthesis_tokens_in);
    entry.out += num(sp.synthesis_tokens_out);
    cost[model] = (cost[model] ?? 0) + num(sp.synthesis_cost_eur);
  }
  return { tokens, cost };
}
