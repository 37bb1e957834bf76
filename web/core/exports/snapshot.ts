// The two JSON forms of a session (the snapshot that the import reads back and
// the analysis record), and the choice of turns an export works from.
import { debateModeDivergenceTable } from '@core/debate/modes';
import { analysisSubstitute, substituteOf } from '@core/debate/substitute';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { computeCumulativeMetricsFromTurns, outputsOf, stepsOf } from '@core/debate/turnMetrics';
import type { Turn } from '@core/service/types';
import { calculateMetricsFromTurns, recalculateSnapshotMetrics } from '@core/sessions/metrics';
import type { SessionSnapshot, SynthesisRecord } from '@core/sessions/types';
import { normalizeSnapshotForExport, resolveDebateMode, type NormalizedSnapshot } from './normalize';
import { paramsOf } from './timeline';

export const SNAPSHOT_FORMAT = 'quillastro-session-snapshot';
export const ANALYSIS_FORMAT = 'quillastro-session-analysis';
export const EXPORT_FORMAT_VERSION = 2;

export interface SessionSnapshotExport {
  format: typeof SNAPSHOT_FORMAT;
  format_version: number;
  exportedAt: string;
  snapshot: NormalizedSnapshot;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const finite = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

function countDebateTurns(turns: readonly Turn[]): number {
  return turns.filter((t) => !isSynthesisPseudoTurn(t)).length;
}

/** Per model, the debate answers, as the screen lists them; the analyses count in the totals only. */
function debatePerModel(turns: readonly Turn[]) {
  const sums = calculateMetricsFromTurns(turns.filter((t) => !isSynthesisPseudoTurn(t)));
  return {
    tokens_per_model: sums.tokens_per_model,
    cost_per_model: sums.cost_per_model,
    latency_per_model: sums.latency_per_model,
  };
}

/**
 * The snapshot with another list of turns: its count of debate turns and its
 * totals follow the list, so that nothing printed contradicts the turns.
 */
export function snapshotWithTurns(snapshot: SessionSnapshot, turns: Turn[]): SessionSnapshot {
  const sums = recalculateSnapshotMetrics({ ...snapshot, turns });
  return {
    ...snapshot,
    turns,
    turnCount: countDebateTurns(turns),
    tokens_total: sums.tokens_total,
    tokens_in: sums.tokens_in,
    tokens_out: sums.tokens_out,
    cost_total: sums.cost_total,
    latency_total: sums.latency_total,
    ...debatePerModel(turns),
  };
}

const hasEntries = (map: unknown) => isObject(map) && Object.keys(map).length > 0;

/**
 * The session with its per-model maps: as stored, or, when it has none (a session
 * stored by an earlier version, or its index entry alone), computed from the debate
 * turns the export prints. Its totals stay as stored.
 */
export function withPerModelTotals(session: SessionSnapshot, turns: readonly Turn[]): SessionSnapshot {
  if (hasEntries(session.tokens_per_model) || hasEntries(session.cost_per_model)) return session;
  return { ...session, ...debatePerModel(turns) };
}

export function buildSnapshotExport(
  snapshot: SessionSnapshot,
  memoryTurns: readonly Turn[],
  now: Date,
): SessionSnapshotExport {
  const storedTurns = Array.isArray(snapshot.turns) ? snapshot.turns : [];
  const source = memoryTurns.length > storedTurns.length ? snapshotWithTurns(snapshot, [...memoryTurns]) : snapshot;
  return {
    format: SNAPSHOT_FORMAT,
    format_version: EXPORT_FORMAT_VERSION,
    exportedAt: now.toISOString(),
    snapshot: normalizeSnapshotForExport(source, { preserveLegacy: true }),
  };
}

// ---- turns for an export ----

export type ExportTurnsSource = 'store_full' | 'indexeddb' | 'cache_fallback' | 'none';

export interface ExportTurns {
  turns: Turn[];
  syntheses?: SynthesisRecord[];
  source: ExportTurnsSource;
  warning?: string;
}

/** Stored turns, unless the memory holds more of them (a save still under way). */
export function reconcileExportTurns(
  entry: SessionSnapshot | undefined,
  stored: SessionSnapshot | null,
  memoryTurns: readonly Turn[],
): ExportTurns {
  if (entry && Array.isArray(entry.turns) && entry.turns.length > 0) {
    return { turns: entry.turns, syntheses: entry.syntheses, source: 'store_full' };
  }
  let candidate: ExportTurns | null = null;
  if (stored) {
    const turns = Array.isArray(stored.turns) ? stored.turns : [];
    const analyses = Array.isArray(stored.syntheses) ? stored.syntheses : [];
    if (turns.length > 0 || analyses.length > 0)
      candidate = { turns, syntheses: stored.syntheses, source: 'indexeddb' };
  }
  if (candidate) {
    if (memoryTurns.length > candidate.turns.length) {
      return {
        turns: [...memoryTurns],
        syntheses: candidate.syntheses,
        source: 'cache_fallback',
        warning: `Export réconcilié avec cache mémoire (${memoryTurns.length} tours vs ${candidate.turns.length} persistés — écriture IndexedDB en cours).`,
      };
    }
    return candidate;
  }
  if (memoryTurns.length > 0) {
    return {
      turns: [...memoryTurns],
      source: 'cache_fallback',
      warning:
        'Export potentiellement tronqué: fallback sur cache local (IndexedDB indisponible ou session introuvable).',
    };
  }
  return { turns: [], source: 'none' };
}

// ---- analysis record ----

const ANALYSED_STRATEGIES = new Set([
  'cross_dialogue',
  'cross_dialogue_adaptive',
  'cross_trilogue',
  'cross_trilogue_adaptive',
]);
const ADAPTIVE_STRATEGIES = new Set(['cross_dialogue_adaptive', 'cross_trilogue_adaptive']);

export interface AnalysisSynthesis {
  /** the model that wrote the analysis; `asked_model_id`, when set, was asked and did not answer */
  model_id: string;
  asked_model_id?: string;
  fallback_reason?: string;
  synthesis_text: string;
  synthesis_mode?: string;
  synthesis_number?: number;
  tokens_in?: number;
  tokens_out?: number;
  cost_eur?: number;
  used_summary?: boolean;
}

export interface AnalysisTurnEntry {
  turn_index: number;
  created_at: string;
  type: 'turn';
  user_intervention?: string;
  intervention_focus_only?: true;
  debateMode: string;
  debate_pillar: number;
  adaptive_metrics?: { interaction_depths: number[] };
  responses?: AnalysisResponse[];
}

/** One answer of a turn: `model_id` wrote it; `asked_model_id`, when set, was asked and did not answer. */
export interface AnalysisResponse {
  model_id: string;
  asked_model_id?: string;
  fallback_reason?: string;
  response_text: string;
  length: number;
}

export interface AnalysisSynthesisEntry {
  turn_index: number;
  created_at: string;
  type: 'synthesis';
  synthesis: AnalysisSynthesis;
}

export interface SessionAnalysisExport {
  format: typeof ANALYSIS_FORMAT;
  format_version: number;
  exportedAt: string;
  sessionId: string;
  strategyId: string;
  createdAt: string;
  updatedAt: string;
  initialPrompt?: string;
  config: { selectedModels: string[]; debateMode: string; summaryEveryNTurns: number; maxSummaryTokens: number };
  turns: (AnalysisTurnEntry | AnalysisSynthesisEntry)[];
  summary: {
    total_turns: number;
    total_tokens: number;
    total_cost: number;
    avg_depth?: number;
    debate_pillar_history: number[];
  };
  syntheses?: SynthesisRecord[];
  meta_synthesis?: {
    model_id: string;
    synthesis_text: string;
    timestamp: string;
    turn_index: number;
    synthesis_id?: string;
    tokens_in?: number;
    tokens_out?: number;
    cost_eur?: number;
    used_summary?: boolean;
  };
}

function pseudoSynthesis(turn: Turn): AnalysisSynthesis {
  const p = paramsOf(turn);
  const asked = typeof p.synthesis_model_id === 'string' ? p.synthesis_model_id : '';
  // Named as the screens name it: the model that wrote it, and the one asked beside it.
  const substitute = analysisSubstitute(turn);
  return {
    model_id: substitute?.modelId ?? asked,
    ...(substitute ? { asked_model_id: asked, fallback_reason: substitute.reason } : {}),
    synthesis_text: typeof p.synthesis_text === 'string' ? p.synthesis_text : '',
    synthesis_mode: p.synthesis_mode as string | undefined,
    synthesis_number: p.synthesis_number as number | undefined,
    tokens_in: p.synthesis_tokens_in as number | undefined,
    tokens_out: p.synthesis_tokens_out as number | undefined,
    cost_eur: p.synthesis_cost_eur as number | undefined,
    used_summary: p.synthesis_used_summary as boolean | undefined,
  };
}

function pseudoRecord(turn: Turn, nowIso: string): SynthesisRecord {
  const p = paramsOf(turn);
  const synthesis = pseudoSynthesis(turn);
  return {
    ...synthesis,
    synthesis_id: p.synthesis_id as string | undefined,
    timestamp: typeof p.synthesis_timestamp === 'string' && p.synthesis_timestamp ? p.synthesis_timestamp : nowIso,
    turn_index: finite(p.synthesis_turn_index) ?? finite(turn.turn_index) ?? 0,
  };
}

function stateSyntheses(session: SessionSnapshot): SynthesisRecord[] | undefined {
  const state = session.strategy_specific_state;
  if (!isObject(state)) return undefined;
  const part =
    session.strategyId === 'cross_dialogue_adaptive'
      ? state.cross_dialogue_adaptive
      : session.strategyId === 'cross_trilogue_adaptive'
        ? state.cross_trilogue_adaptive
        : undefined;
  return isObject(part) && Array.isArray(part.syntheses)
    ? (part.syntheses.filter(isObject) as unknown as SynthesisRecord[])
    : undefined;
}

/** Drops the keys whose value is undefined, as JSON would. */
function compact<T extends object>(value: T): T {
  return Object.fromEntries(Object.entries(value).filter(([, v]) => v !== undefined)) as T;
}

export function buildAnalysisExport(session: SessionSnapshot | undefined, now: Date): SessionAnalysisExport | null {
  if (!session || !ANALYSED_STRATEGIES.has(session.strategyId)) return null;
  const adaptive = ADAPTIVE_STRATEGIES.has(session.strategyId);
  const nowIso = now.toISOString();
  const turns = Array.isArray(session.turns) ? session.turns : [];
  const config = isObject(session.config) ? session.config : {};

  type Item = { index: number; kind: 0 | 1; time: string; turn: Turn };
  const items: Item[] = turns.map((turn, position) => {
    const p = paramsOf(turn);
    if (isSynthesisPseudoTurn(turn)) {
      const time = (typeof p.synthesis_timestamp === 'string' && p.synthesis_timestamp) || turn.created_at || nowIso;
      return { index: finite(p.synthesis_turn_index) ?? finite(turn.turn_index) ?? position, kind: 1, time, turn };
    }
    return { index: finite(turn.turn_index) ?? position, kind: 0, time: turn.created_at || nowIso, turn };
  });
  const ms = (time: string) => (Number.isNaN(Date.parse(time)) ? 0 : Date.parse(time));
  items.sort((a, b) => a.index - b.index || a.kind - b.kind || ms(a.time) - ms(b.time));

  const entries: SessionAnalysisExport['turns'] = [];
  const pillars: number[] = [];
  let depthSum = 0;
  let turnEntries = 0;
  for (const item of items) {
    if (item.kind === 1) {
      entries.push({
        turn_index: item.index,
        created_at: item.time,
        type: 'synthesis',
        synthesis: compact(pseudoSynthesis(item.turn)),
      });
      continue;
    }
    const turn = item.turn;
    const p = paramsOf(turn);
    const modeText =
      typeof p.debate_mode === 'string' ? p.debate_mode : typeof p.debateMode === 'string' ? p.debateMode : undefined;
    const divergenceParam = finite(p.divergence_level) ?? finite(p.divergenceLevel);
    let adaptiveMetrics: { interaction_depths: number[] } | undefined;
    let lastDivergence: number | undefined;
    const responses: AnalysisResponse[] = [];
    for (const step of stepsOf(turn)) {
      const metrics = isObject(step.output_payload?.metrics) ? step.output_payload.metrics : undefined;
      if (adaptive && metrics && isObject(metrics.adaptive_metrics)) {
        const depths = Array.isArray(metrics.adaptive_metrics.interaction_depths)
          ? metrics.adaptive_metrics.interaction_depths.filter((d): d is number => finite(d) !== undefined)
          : [];
        adaptiveMetrics = { interaction_depths: depths };
        if (depths.length > 0) depthSum += depths.reduce((s, d) => s + d, 0) / depths.length;
        const adjusted = finite(metrics.adaptive_metrics.divergence_adjusted);
        if (adjusted !== undefined) lastDivergence = Math.min(1, Math.max(0, adjusted));
      } else if (!adaptive && metrics && finite(metrics.divergence_level) !== undefined) {
        lastDivergence = Math.min(1, Math.max(0, metrics.divergence_level as number));
      }
      for (const output of outputsOf(step.output_payload)) {
        const text = typeof output.response_text === 'string' ? output.response_text : '';
        const asked = typeof output.model_id === 'string' ? output.model_id : '';
        if (!text || !asked) continue;
        // Named as the screens name it: the model that wrote it, and the one asked beside it.
        const substitute = substituteOf(output as Record<string, unknown>);
        const model = substitute?.modelId ?? asked;
        if (responses.some((r) => r.model_id === model && r.response_text === text)) continue;
        responses.push(
          substitute
            ? compact({
                model_id: model,
                asked_model_id: asked,
                fallback_reason: substitute.reason,
                response_text: text,
                length: text.length,
              })
            : { model_id: model, response_text: text, length: text.length },
        );
      }
    }
    const mode =
      modeText === undefined && divergenceParam === undefined && lastDivergence !== undefined
        ? resolveDebateMode(undefined, lastDivergence)
        : resolveDebateMode(modeText, divergenceParam);
    const pillar = debateModeDivergenceTable[mode];
    pillars.push(pillar);
    if (entries.some((e) => e.type === 'turn' && e.turn_index === item.index)) continue;
    turnEntries += 1;
    const message = typeof turn.user_message === 'string' ? turn.user_message : '';
    entries.push(
      compact({
        turn_index: item.index,
        created_at: item.time,
        type: 'turn' as const,
        user_intervention: item.index !== 0 && message ? message : undefined,
        intervention_focus_only: p.intervention_focus_only === true ? (true as const) : undefined,
        debateMode: mode,
        debate_pillar: pillar,
        adaptive_metrics: adaptive ? adaptiveMetrics : undefined,
        responses: responses.length > 0 ? responses : undefined,
      }),
    );
  }

  const cumulative = computeCumulativeMetricsFromTurns(turns);
  const totalCost =
    (cumulative.cost_eur_cumulative_models ?? 0) +
    (cumulative.cost_eur_cumulative_summaries ?? 0) +
    (cumulative.cost_eur_cumulative_syntheses ?? 0);
  const totalTokens = cumulative.tokens_total_cumulative || finite(session.tokens_total) || 0;

  const stored = Array.isArray(session.syntheses) && session.syntheses.length > 0 ? session.syntheses : undefined;
  const fromState = stateSyntheses(session);
  const fromTurns = turns.filter(isSynthesisPseudoTurn).map((turn) => pseudoRecord(turn, nowIso));
  const syntheses = stored ?? fromState ?? (fromTurns.length > 0 ? fromTurns : undefined);

  const candidates: SynthesisRecord[] = [...(stored ?? fromState ?? [])];
  for (const record of fromTurns) {
    if (!candidates.some((c) => c.turn_index === record.turn_index && c.timestamp === record.timestamp))
      candidates.push(record);
  }
  const meta = candidates
    .filter((c) => c.synthesis_mode === 'meta')
    .reduce<SynthesisRecord | undefined>(
      (latest, c) => (!latest || ms(c.timestamp) > ms(latest.timestamp) ? c : latest),
      undefined,
    );

  const summaryEvery = finite(config.summaryEveryNTurns);
  const maxSummary = finite(config.maxSummaryTokens);
  const initialPrompt =
    typeof config.initialPrompt === 'string' && config.initialPrompt ? config.initialPrompt : undefined;
  return compact<SessionAnalysisExport>({
    format: ANALYSIS_FORMAT,
    format_version: EXPORT_FORMAT_VERSION,
    exportedAt: nowIso,
    sessionId: session.id,
    strategyId: session.strategyId,
    createdAt: session.createdAt,
    updatedAt: session.updatedAt,
    initialPrompt,
    config: {
      selectedModels: Array.isArray(config.selectedModels) ? config.selectedModels : [],
      debateMode: resolveDebateMode(config.debateMode, config.divergenceLevel),
      summaryEveryNTurns: summaryEvery || 2,
      maxSummaryTokens: maxSummary || 1200,
    },
    turns: entries,
    summary: compact({
      total_turns: turns.length > 0 ? countDebateTurns(turns) : (finite(session.turnCount) ?? 0),
      total_tokens: totalTokens,
      total_cost: totalCost,
      avg_depth: turnEntries > 0 ? depthSum / turnEntries : undefined,
      debate_pillar_history: pillars,
    }),
    syntheses,
    meta_synthesis: meta
      ? compact({
          model_id: meta.model_id,
          synthesis_text: meta.synthesis_text,
          timestamp: meta.timestamp,
          turn_index: meta.turn_index,
          synthesis_id: meta.synthesis_id,
          tokens_in: meta.tokens_in,
          tokens_out: meta.tokens_out,
          cost_eur: meta.cost_eur,
          used_summary: meta.used_summary,
        })
      : undefined,
  });
}
