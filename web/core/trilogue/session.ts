// A trilogue session's lists, configuration, requests and snapshot, read from the
// turns as the service returns them. Both trilogue views use these.
import {
  mergeSynthesisGenerationParams,
  type ModelGenerationOverrides,
  type SynthesisGenerationParams,
} from '@core/debate/generationParams';
import { debateModeDivergence, normalizeDebateMode, type DebateMode, type SynthesisMode } from '@core/debate/modes';
import { isSynthesisPseudoTurn, SYNTHESIS_ACTION } from '@core/debate/synthesisTurn';
import {
  computeCumulativeMetricsFromTurns,
  emptyCumulativeMetrics,
  extractCumulativeMetrics,
  type AdaptiveMetrics,
  type CumulativeMetrics,
} from '@core/debate/turnMetrics';
import { LOCAL_PROVIDER_ID, type ModelEntry } from '@core/models/catalogue';
import { calculateMetricsFromTurns } from '@core/sessions/metrics';
import type { SessionConfig, SessionSnapshot, SynthesisRecord } from '@core/sessions/types';
import type { RunRequest, StrategyParams, StrategySpecificState, Turn, TurnStep } from '@core/service/types';
import { trilogueRequest, type TrilogueRequestContext } from './panel';

export type TrilogueStrategyId = 'cross_trilogue' | 'cross_trilogue_adaptive';

export const TRILOGUE_STATE_KEY = 'cross_trilogue';
export const ANALYSIS_MAX_TOKENS = 4000;
export const TITLE_MAX_CHARS = 70;
export const CONTINUE_INPUT_TOKENS = 8000;
export const CONTINUE_OUTPUT_TOKENS = 1000;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const hasIndex = (turn: Turn): boolean => typeof turn.turn_index === 'number' && turn.turn_index >= 0;

/** The models the analysis list offers: the enabled remote ones, in the adaptive view those fit for analysis. */
export function analysisModelsOffered(models: readonly ModelEntry[], adaptive: boolean): ModelEntry[] {
  return models.filter(
    (m) => m.enabled !== false && m.provider !== LOCAL_PROVIDER_ID && (!adaptive || m.modelType !== 'dialogue'),
  );
}

/**
 * The analysis model to show: the one chosen while the list offers it; else, when
 * a default is due, the preferred one when offered, else the list's first; else
 * none. A chosen model the list no longer offers (a sync dropped it) is never kept,
 * so that the list never shows its placeholder while an analysis can be asked for.
 */
export function analysisModelShown(
  chosen: string | null,
  offered: readonly ModelEntry[],
  { preferred, withDefault = true }: { preferred?: unknown; withDefault?: boolean } = {},
): string | null {
  const has = (id: unknown): id is string => typeof id === 'string' && offered.some((m) => m.id === id);
  if (has(chosen)) return chosen;
  if (!withDefault) return null;
  if (has(preferred)) return preferred;
  return offered[0]?.id ?? null;
}

/** Debate turns one per index (the later record wins), ascending. */
export function uniqueTrilogueTurns(turns: readonly Turn[]): Turn[] {
  const byIndex = new Map<number, Turn>();
  for (const turn of turns)
    if (!isSynthesisPseudoTurn(turn) && hasIndex(turn)) byIndex.set(turn.turn_index as number, turn);
  return [...byIndex.values()].sort((a, b) => (a.turn_index as number) - (b.turn_index as number));
}

export function analysisTurnsOf(strategyList: readonly Turn[]): Turn[] {
  if (!strategyList.some((turn) => !isSynthesisPseudoTurn(turn))) return [];
  return strategyList.filter((turn) => isSynthesisPseudoTurn(turn));
}

/** Debate turns and analyses by index; at an equal index the debate turn comes first. */
export function displayList(shown: readonly Turn[], analyses: readonly Turn[]): Turn[] {
  const tagged = [...shown.map((turn) => ({ turn, rank: 0 })), ...analyses.map((turn) => ({ turn, rank: 1 }))];
  return tagged
    .sort((a, b) => (a.turn.turn_index ?? 0) - (b.turn.turn_index ?? 0) || a.rank - b.rank)
    .map((entry) => entry.turn);
}

function stepModel(step: TurnStep, all: boolean): string[] {
  const ids = Array.isArray(step?.model_ids) ? step.model_ids.filter((id) => typeof id === 'string' && id !== '') : [];
  if (ids.length > 0) return all ? ids : [ids[0]];
  const outputs =
    isRecord(step?.output_payload) && Array.isArray(step.output_payload.outputs) ? step.output_payload.outputs : [];
  const first = outputs[0]?.model_id;
  return typeof first === 'string' && first !== '' ? [first] : [];
}

/** The models of a session's first turn in order of first appearance. */
export function sessionModels(first: Turn | undefined, onlyFirstCycle = false): string[] {
  const found: string[] = [];
  const cycles = Array.isArray(first?.cycles) ? first.cycles : [];
  for (const cycle of onlyFirstCycle ? cycles.slice(0, 1) : cycles) {
    for (const step of Array.isArray(cycle?.steps) ? cycle.steps : []) {
      for (const id of stepModel(step, !onlyFirstCycle)) if (!found.includes(id)) found.push(id);
    }
  }
  return found;
}

/** Every model any step names over the turns, sorted. */
export function allStepModels(turns: readonly Turn[]): string[] {
  const ids = new Set<string>();
  for (const turn of turns)
    for (const cycle of turn.cycles ?? [])
      for (const step of cycle.steps ?? []) for (const id of step.model_ids ?? []) if (id) ids.add(id);
  return [...ids].sort();
}

export interface TrilogueConfiguration {
  selectedModels: string[];
  systemPrompts: Record<string, string>;
  initialPrompt: string;
  maxInputTokens: number;
  maxOutputTokens: number;
  enableSummary: boolean;
  summaryModelId: string | null;
  summaryEveryNTurns: number;
  maxSummaryTokens: number;
  modelAliasMap?: Record<string, string>;
  debateMode: DebateMode;
  divergenceLevel: number;
  anonymizationEnabled: boolean;
  modelGenerationParams?: ModelGenerationOverrides;
}

/** The configuration read from the first debate turn; the adaptive view needs exactly three models. */
export function configurationFromFirstTurn(first: Turn | undefined, adaptive: boolean): TrilogueConfiguration | null {
  if (!first) return null;
  const params = first.strategy_params ?? {};
  const models = sessionModels(first, adaptive);
  if (adaptive && models.length !== 3) return null;
  const systemPrompts: Record<string, string> = {};
  if (adaptive) {
    const seen = new Set<string>();
    for (const step of first.cycles?.[0]?.steps ?? []) {
      const model = stepModel(step, false)[0];
      if (!model || seen.has(model)) continue;
      seen.add(model);
      const prompt = step.input_payload?.prompt_frame?.system_prompt;
      if (typeof prompt === 'string' && prompt) systemPrompts[model] = prompt;
    }
  } else if (isRecord(params.system_prompts)) Object.assign(systemPrompts, params.system_prompts);
  const aliases = isRecord(params.model_aliases) ? (params.model_aliases as Record<string, string>) : undefined;
  const debateMode = normalizeDebateMode(params.debate_mode);
  const summaryEvery =
    typeof params.summary_every_n_turns === 'number' && params.summary_every_n_turns > 0
      ? params.summary_every_n_turns
      : 2;
  return {
    selectedModels: models,
    systemPrompts,
    initialPrompt: first.user_message ?? '',
    maxInputTokens: adaptive ? CONTINUE_INPUT_TOKENS : (params.max_input_tokens_per_model ?? 8000),
    maxOutputTokens: adaptive ? CONTINUE_OUTPUT_TOKENS : (params.max_output_tokens_per_model ?? 1000),
    enableSummary: params.enable_summary ?? true,
    summaryModelId:
      typeof params.summary_model_id === 'string' && params.summary_model_id ? params.summary_model_id : null,
    summaryEveryNTurns: summaryEvery,
    maxSummaryTokens: typeof params.max_summary_tokens === 'number' ? params.max_summary_tokens : 1500,
    ...(aliases ? { modelAliasMap: aliases } : {}),
    debateMode,
    divergenceLevel: typeof params.debate_mode === 'string' ? (debateModeDivergence(debateMode) ?? 0.5) : 0.5,
    anonymizationEnabled: !!aliases && Object.keys(aliases).length > 0,
    ...(isRecord(params.model_generation_params)
      ? { modelGenerationParams: params.model_generation_params as ModelGenerationOverrides }
      : {}),
  };
}

/** The service's state a turn carries on its own output payload. */
export function stateOnTurn(turn: Turn | undefined): StrategySpecificState | undefined {
  const payload = (turn as { output_payload?: unknown } | undefined)?.output_payload;
  const state = isRecord(payload) ? payload.strategy_specific_state : undefined;
  return isRecord(state) ? state : undefined;
}

/** The trilogue part of a service state: its `cross_trilogue` record, else the whole. */
export function triloguePart(state: unknown): Record<string, unknown> | null {
  if (!isRecord(state)) return null;
  return isRecord(state[TRILOGUE_STATE_KEY]) ? (state[TRILOGUE_STATE_KEY] as Record<string, unknown>) : state;
}

export function stateHoldsThreeModels(state: Record<string, unknown> | null): boolean {
  return (
    !!state &&
    Array.isArray(state.model_ids) &&
    state.model_ids.length === 3 &&
    state.model_ids.every((id) => typeof id === 'string')
  );
}

export interface ContinueInput {
  intervention: string;
  state: Record<string, unknown> | null;
}

export function buildPlainContinueRequest(ctx: TrilogueRequestContext, input: ContinueInput): RunRequest {
  const params: StrategyParams = { action: 'continue' };
  const text = input.intervention.trim();
  if (text) params.user_intervention = text;
  return trilogueRequest(
    'cross_trilogue',
    ctx,
    null,
    1,
    params,
    input.state ? { strategy_specific_state: { [TRILOGUE_STATE_KEY]: input.state } } : {},
  );
}

export interface AdaptiveContinueInput {
  intervention: string;
  focusOnly: boolean;
  debateMode: DebateMode;
  routerAutoAdjust: boolean;
  enableSummary: boolean;
  summaryModelId: string | null;
  maxSummaryTokens: number;
  aliases: Record<string, string> | null;
  generationParams?: ModelGenerationOverrides;
  state?: StrategySpecificState;
}

export function buildAdaptiveContinueRequest(ctx: TrilogueRequestContext, input: AdaptiveContinueInput): RunRequest {
  const text = input.intervention.trim();
  const aliased = !!input.aliases && Object.keys(input.aliases).length > 0;
  const params: StrategyParams = {
    action: 'continue',
    max_input_tokens_per_model: CONTINUE_INPUT_TOKENS,
    max_output_tokens_per_model: CONTINUE_OUTPUT_TOKENS,
    summary_model_id: input.summaryModelId ?? '',
    enable_summary: input.enableSummary,
    max_summary_tokens: input.maxSummaryTokens,
    debate_mode: input.debateMode,
    router_auto_adjust_enabled: input.routerAutoAdjust,
    anonymize_in_synthesis: aliased,
  };
  if (aliased) params.model_aliases = input.aliases as Record<string, string>;
  if (text) params.user_intervention = text;
  if (text && input.focusOnly) params.intervention_focus_only = true;
  if (input.generationParams && Object.keys(input.generationParams).length > 0) {
    params.model_generation_params = input.generationParams as StrategyParams['model_generation_params'];
  }
  return trilogueRequest('cross_trilogue_adaptive', ctx, null, 1, params, {
    orchestration_config: aliased ? { inter_model_anonymization: 'on' } : null,
    ...(input.state ? { strategy_specific_state: input.state } : {}),
  });
}

export interface AnalysisInput {
  modelId: string;
  mode: SynthesisMode;
  anonymise: boolean;
  globalParams: SynthesisGenerationParams | null | undefined;
  sessionParams: SynthesisGenerationParams;
  state?: StrategySpecificState;
}

export function buildTrilogueAnalysisRequest(
  strategyId: TrilogueStrategyId,
  ctx: TrilogueRequestContext,
  input: AnalysisInput,
): RunRequest {
  const params: StrategyParams = {
    action: SYNTHESIS_ACTION,
    synthesis_model_id: input.modelId,
    synthesis_mode: input.mode,
    max_synthesis_tokens: ANALYSIS_MAX_TOKENS,
    anonymize_in_synthesis: input.anonymise,
  };
  const merged = mergeSynthesisGenerationParams(input.globalParams, input.sessionParams);
  if (Object.keys(merged).length > 0)
    params.synthesis_generation_params = merged as StrategyParams['synthesis_generation_params'];
  return trilogueRequest(strategyId, ctx, null, 1, params, input.state ? { strategy_specific_state: input.state } : {});
}

/** The session totals: the last record that carries them, all zero without one. */
function cumulativeOfList(list: readonly Turn[]): CumulativeMetrics {
  for (let i = list.length - 1; i >= 0; i -= 1) {
    const found = extractCumulativeMetrics(list[i]);
    if (found && typeof found.tokens_total_cumulative === 'number') return { ...emptyCumulativeMetrics(), ...found };
  }
  return emptyCumulativeMetrics();
}

/** Model, summary and analysis costs added; the session total when they are not split. */
function sessionCost(metrics: CumulativeMetrics): number {
  const parts =
    metrics.cost_eur_cumulative_models + metrics.cost_eur_cumulative_summaries + metrics.cost_eur_cumulative_syntheses;
  return parts > 0 ? parts : metrics.cost_eur_cumulative || 0;
}

export interface EvolutionEntry {
  turn: number;
  tokens_total_cumulative: number;
  cost_eur_cumulative: number;
  cost_per_model: Record<string, number>;
  cost_eur_cumulative_summaries: number;
  cost_eur_cumulative_syntheses: number;
}

export function evolutionData(list: readonly Turn[]): EvolutionEntry[] {
  return list.map((_, i) => {
    const prefix = list.slice(0, i + 1);
    const cumulative = computeCumulativeMetricsFromTurns(prefix);
    return {
      turn: i + 1,
      tokens_total_cumulative: cumulative.tokens_total_cumulative,
      cost_eur_cumulative: sessionCost(cumulative),
      cost_per_model: calculateMetricsFromTurns(prefix).cost_per_model,
      cost_eur_cumulative_summaries: cumulative.cost_eur_cumulative_summaries,
      cost_eur_cumulative_syntheses: cumulative.cost_eur_cumulative_syntheses,
    };
  });
}

const analysisKey = (turn: Turn): string => {
  const p = turn.strategy_params ?? {};
  return typeof p.synthesis_id === 'string' ? p.synthesis_id : `${turn.turn_index}-${String(p.synthesis_number)}`;
};

/** The list a snapshot stores: each analysis and each debate index once, at its last occurrence. */
export function storedTurnList(turns: readonly Turn[]): Turn[] {
  const lastAt = new Map<string, number>();
  turns.forEach((turn, i) => {
    if (isSynthesisPseudoTurn(turn)) lastAt.set(`a:${analysisKey(turn)}`, i);
    else if (typeof turn.turn_index === 'number') lastAt.set(`t:${turn.turn_index}`, i);
  });
  return turns.filter((turn, i) => {
    if (isSynthesisPseudoTurn(turn)) return lastAt.get(`a:${analysisKey(turn)}`) === i;
    if (typeof turn.turn_index !== 'number') return true;
    return lastAt.get(`t:${turn.turn_index}`) === i;
  });
}

export function synthesisRecords(analyses: readonly Turn[], now: string): SynthesisRecord[] {
  return analyses.map((turn) => {
    const p = turn.strategy_params ?? {};
    const record: SynthesisRecord = {
      model_id: typeof p.synthesis_model_id === 'string' ? p.synthesis_model_id : '',
      synthesis_text: typeof p.synthesis_text === 'string' ? p.synthesis_text : '',
      timestamp: typeof p.synthesis_timestamp === 'string' ? p.synthesis_timestamp : now,
      turn_index: typeof p.synthesis_turn_index === 'number' ? p.synthesis_turn_index : (turn.turn_index ?? 0),
    };
    const copy = (from: string, to: keyof SynthesisRecord) => {
      if (p[from] !== undefined) (record as unknown as Record<string, unknown>)[to] = p[from];
    };
    copy('synthesis_number', 'synthesis_number');
    copy('synthesis_mode', 'synthesis_mode');
    copy('synthesis_id', 'synthesis_id');
    copy('synthesis_tokens_in', 'tokens_in');
    copy('synthesis_tokens_out', 'tokens_out');
    copy('synthesis_cost_eur', 'cost_eur');
    copy('synthesis_used_summary', 'used_summary');
    return record;
  });
}

/** An analysis of an older snapshot, kept only in its `syntheses`, as a turn. */
export function analysisTurnFromRecord(record: SynthesisRecord, strategyId: TrilogueStrategyId): Turn {
  return {
    turn_index: record.turn_index,
    user_message: null,
    strategy_id: strategyId,
    profile_id: null,
    cycles: [
      {
        index: 0,
        steps: [
          {
            step_type: 'generate',
            executor: 'llm',
            model_ids: [record.model_id],
            prompt_frame_id: null,
            input_payload: {},
            output_payload: {
              model_id: record.model_id,
              response_text: record.synthesis_text,
              tokens_in: record.tokens_in ?? 0,
              tokens_out: record.tokens_out ?? 0,
              cost_eur: record.cost_eur ?? 0,
            },
            shared_context_hash: null,
          },
        ],
      },
    ],
    strategy_params: {
      action: SYNTHESIS_ACTION,
      synthesis_model_id: record.model_id,
      synthesis_text: record.synthesis_text,
      synthesis_timestamp: record.timestamp,
      synthesis_turn_index: record.turn_index,
      synthesis_number: record.synthesis_number,
      synthesis_mode: record.synthesis_mode,
      synthesis_id: record.synthesis_id,
      synthesis_tokens_in: record.tokens_in,
      synthesis_tokens_out: record.tokens_out,
      synthesis_cost_eur: record.cost_eur,
      synthesis_used_summary: record.used_summary,
    } as Turn['strategy_params'],
  };
}

export interface SnapshotInput {
  id: string;
  strategyId: TrilogueStrategyId;
  turns: readonly Turn[];
  configuration: TrilogueConfiguration | null;
  previous: SessionSnapshot | undefined;
  sessionSynthesisParams: SynthesisGenerationParams;
  /** the plain view's service state */
  state?: Record<string, unknown> | null;
  adaptiveMetrics?: AdaptiveMetrics | null;
  defaultTitle: string;
  now: Date;
}

/** The snapshot of a trilogue session, or null when it holds no debate turn. */
export function buildTrilogueSnapshot(input: SnapshotInput): SessionSnapshot | null {
  const adaptive = input.strategyId === 'cross_trilogue_adaptive';
  const list = adaptive ? storedTurnList(input.turns) : [...input.turns];
  const debate = uniqueTrilogueTurns(list);
  if (debate.length === 0) return null;
  const analyses = list.filter((turn) => isSynthesisPseudoTurn(turn));
  const nowText = input.now.toISOString();
  const metrics = calculateMetricsFromTurns(debate);
  const cumulative = adaptive
    ? computeCumulativeMetricsFromTurns(list)
    : cumulativeOfList(displayList(debate, analyses));
  const config = input.configuration;
  const prompt = (
    config?.initialPrompt ||
    debate[0].user_message ||
    (adaptive ? input.previous?.config?.initialPrompt : '') ||
    ''
  ).trim();
  const derived = prompt.slice(0, TITLE_MAX_CHARS) || input.defaultTitle;
  const previousTitle = input.previous?.title?.trim();
  const title = adaptive && previousTitle && previousTitle !== derived.trim() ? input.previous!.title : derived;
  const snapshotConfig: SessionConfig = {
    selectedModels: config?.selectedModels ?? [],
    systemPrompts: config?.systemPrompts ?? {},
    initialPrompt: prompt || config?.initialPrompt || '',
    maxInputTokens: config?.maxInputTokens ?? 8000,
    maxOutputTokens: config?.maxOutputTokens ?? 1000,
    summaryModelId: config?.summaryModelId ?? null,
    enableSummary: config?.enableSummary ?? true,
    maxSummaryTokens: config?.maxSummaryTokens ?? 1500,
  };
  if (adaptive) {
    snapshotConfig.anonymizationEnabled = config?.anonymizationEnabled ?? false;
    snapshotConfig.debateMode = config?.debateMode ?? 'balanced';
    const current = input.adaptiveMetrics;
    if (current) {
      const depths = current.interaction_depths ?? [];
      snapshotConfig.adaptiveMetrics = {
        convergence_score: null,
        novelty_score: null,
        interaction_depth: depths.length > 0 ? depths.reduce((a, b) => a + b, 0) / depths.length : null,
        divergence_adjusted: current.divergence_adjusted ?? null,
      };
      snapshotConfig.routerRecommendations = (current.router_recommendations ?? []).map((r) => ({
        recommended_pillar: r.recommended_level as number | string,
        reasoning: r.reasoning ?? '',
        timestamp: isoOr(r.timestamp, nowText),
      }));
    }
  } else {
    snapshotConfig.summaryEveryNTurns = config?.summaryEveryNTurns ?? 2;
  }
  if (Object.keys(input.sessionSynthesisParams).length > 0)
    snapshotConfig.sessionSynthesisGenerationParams = input.sessionSynthesisParams;
  const snapshot: SessionSnapshot = {
    id: input.id,
    title,
    createdAt: input.previous?.createdAt ?? nowText,
    updatedAt: nowText,
    strategyId: input.strategyId,
    tokens_total: cumulative.tokens_total_cumulative || 0,
    tokens_in: cumulative.tokens_in_cumulative || metrics.tokens_in,
    tokens_out: cumulative.tokens_out_cumulative || metrics.tokens_out,
    cost_total: adaptive ? sessionCost(cumulative) : cumulative.cost_eur_cumulative || 0,
    latency_total: metrics.latency_total,
    tokens_per_model: metrics.tokens_per_model,
    cost_per_model: metrics.cost_per_model,
    latency_per_model: metrics.latency_per_model,
    turnCount: debate.length,
    turns: list,
    config: snapshotConfig,
  };
  if (adaptive && analyses.length > 0) snapshot.syntheses = synthesisRecords(analyses, nowText);
  if (!adaptive && input.state) snapshot.strategy_specific_state = { [TRILOGUE_STATE_KEY]: input.state };
  return snapshot;
}

function isoOr(value: unknown, fallback: string): string {
  if (typeof value !== 'string' && typeof value !== 'number') return fallback;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? fallback : date.toISOString();
}
