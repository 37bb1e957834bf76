// What the Markdown and Word exports share: the analysis records, the order in
// which turns and analyses are printed, and what is read from each turn.
import { debateModeDivergenceTable, debateModeFromDivergence, type DebateMode } from '@core/debate/modes';
import { analysisSubstitute, substituteOf } from '@core/debate/substitute';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { stepsOf } from '@core/debate/turnMetrics';
import type { ModelOutput, Turn } from '@core/service/types';
import type { SynthesisRecord } from '@core/sessions/types';
import { resolveDebateMode } from './normalize';

export type Translate = (key: string, options?: Record<string, unknown>) => string;

export type PseudoParams = Record<string, unknown>;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
const number = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

export function paramsOf(turn: Turn): PseudoParams {
  return isObject(turn?.strategy_params) ? (turn.strategy_params as PseudoParams) : {};
}

export { isSynthesisPseudoTurn };

/** An analysis record rebuilt from the fields of its pseudo-turn. */
export function recordFromPseudoTurn(turn: Turn, nowIso: string, withUsedSummary = true): SynthesisRecord {
  const p = paramsOf(turn);
  const record: SynthesisRecord = {
    model_id: text(p.synthesis_model_id) ?? '',
    synthesis_text: text(p.synthesis_text) ?? '',
    timestamp: text(p.synthesis_timestamp) || text(turn.created_at) || nowIso,
    turn_index: number(p.synthesis_turn_index) ?? number(turn.turn_index) ?? 0,
  };
  if (p.synthesis_number !== undefined) record.synthesis_number = p.synthesis_number as number;
  if (p.synthesis_mode !== undefined) record.synthesis_mode = p.synthesis_mode as string;
  if (p.synthesis_id !== undefined) record.synthesis_id = p.synthesis_id as string;
  if (p.synthesis_tokens_in !== undefined) record.tokens_in = p.synthesis_tokens_in as number;
  if (p.synthesis_tokens_out !== undefined) record.tokens_out = p.synthesis_tokens_out as number;
  if (p.synthesis_cost_eur !== undefined) record.cost_eur = p.synthesis_cost_eur as number;
  if (withUsedSummary && p.synthesis_used_summary !== undefined)
    record.used_summary = p.synthesis_used_summary as boolean;
  return record;
}

/** A stored record with its missing essentials filled in. */
export function completeRecord(record: Partial<SynthesisRecord>, nowIso: string): SynthesisRecord {
  return {
    ...record,
    model_id: record.model_id ?? '',
    synthesis_text: record.synthesis_text ?? '',
    timestamp: record.timestamp ?? nowIso,
    turn_index: record.turn_index ?? 0,
  };
}

/** Whether a pseudo-turn and a record are the same analysis: by id, else time, else number. */
export function matches(turn: Turn, record: SynthesisRecord): boolean {
  const p = paramsOf(turn);
  if (p.synthesis_id != null && record.synthesis_id != null) return p.synthesis_id === record.synthesis_id;
  if (typeof record.timestamp === 'string' && typeof p.synthesis_timestamp === 'string') {
    return record.timestamp === p.synthesis_timestamp;
  }
  if (p.synthesis_number != null && record.synthesis_number != null)
    return p.synthesis_number === record.synthesis_number;
  return false;
}

function recordKey(record: { synthesis_number?: unknown; timestamp?: unknown }): string {
  return record.synthesis_number != null ? `num_${String(record.synthesis_number)}` : `ts_${String(record.timestamp)}`;
}

export type TimelineItem =
  | { type: 'turn'; turn: Turn; sortKey: number; timestamp: number; originalIndex: number }
  | {
      type: 'synthesis';
      synthesis?: SynthesisRecord;
      /** the analysis's pseudo-turn, when it has one */
      turn?: Turn;
      sortKey: number;
      timestamp: number;
      originalIndex: number;
    };

export interface TimelineOptions {
  /** Word: every item made from a turn takes that turn's `created_at` as its time. */
  timeFromTurnCreatedAt?: boolean;
  nowIso?: string;
  onBuiltFromTurn?: (turn: Turn) => void;
}

function millis(value: unknown): number {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value !== 'string' || value === '') return 0;
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? 0 : parsed;
}

/** Turns and analyses in print order: by turn index, turns before analyses, then by time. */
export function exportTimeline(
  turns: readonly Turn[],
  records: readonly SynthesisRecord[],
  options: TimelineOptions = {},
): TimelineItem[] {
  const nowIso = options.nowIso ?? new Date().toISOString();
  // Keys of analyses rebuilt from their pseudo-turns, and the records a pseudo-turn took.
  const used = new Set<string>();
  const taken = new Set<SynthesisRecord>();
  const items: TimelineItem[] = [];

  turns.forEach((turn, position) => {
    const sortKey = number(turn.turn_index) ?? position;
    if (!isSynthesisPseudoTurn(turn)) {
      items.push({ type: 'turn', turn, sortKey, timestamp: millis(turn.created_at), originalIndex: position });
      return;
    }
    const p = paramsOf(turn);
    let record = records.find((r) => matches(turn, r));
    if (record) {
      taken.add(record);
    } else if (typeof p.synthesis_text === 'string') {
      options.onBuiltFromTurn?.(turn);
      record = recordFromPseudoTurn(turn, nowIso);
      if (p.synthesis_number != null) used.add(`num_${String(p.synthesis_number)}`);
      if (p.synthesis_timestamp != null) used.add(`ts_${String(p.synthesis_timestamp)}`);
    }
    const ownTime =
      typeof p.synthesis_timestamp === 'string' && p.synthesis_timestamp !== ''
        ? p.synthesis_timestamp
        : turn.created_at;
    const timestamp = millis(options.timeFromTurnCreatedAt ? turn.created_at : ownTime);
    items.push({ type: 'synthesis', synthesis: record, turn, sortKey, timestamp, originalIndex: position });
  });

  records.forEach((record, position) => {
    // A record that shares only its number with a taken one is another analysis and is printed.
    if (taken.has(record) || used.has(recordKey(record))) return;
    items.push({
      type: 'synthesis',
      synthesis: record,
      sortKey: number(record.turn_index) ?? 0,
      timestamp: millis(record.timestamp),
      originalIndex: turns.length + position,
    });
  });

  const kind = (item: TimelineItem) => (item.type === 'turn' ? 0 : 1);
  return items.sort(
    (a, b) =>
      a.sortKey - b.sortKey || kind(a) - kind(b) || a.timestamp - b.timestamp || a.originalIndex - b.originalIndex,
  );
}

export interface ExportResponse {
  /** the model that wrote the answer */
  model: string;
  /** the model asked, when the service's fallback wrote the answer in its place, and why it did not answer */
  insteadOf?: { model: string; reason?: string };
  text: string;
  tokensIn?: number;
  tokensOut?: number;
  cost?: number;
  latency?: number;
}

/**
 * Every non-empty model answer of a turn, in step order: the elements of each
 * step's `outputs` list, or, without a list, the step's output payload itself.
 */
export function responsesOf(turn: Turn): ExportResponse[] {
  const responses: ExportResponse[] = [];
  for (const step of stepsOf(turn)) {
    const payload = step.output_payload;
    if (!isObject(payload)) continue;
    const outputs = payload.outputs;
    const list: unknown[] = Array.isArray(outputs) ? outputs : [payload];
    for (const element of list) {
      if (!isObject(element)) continue;
      const output = element as ModelOutput;
      const answer = text(output.response_text) || text(output.text) || '';
      if (!answer) continue;
      const stepModel = Array.isArray(step.model_ids) ? text(step.model_ids[0]) : undefined;
      const asked = text(output.model_id) || stepModel || 'unknown';
      // Named as the screens name it: the model that wrote it.
      const substitute = substituteOf(output as Record<string, unknown>);
      responses.push({
        model: substitute?.modelId ?? asked,
        ...(substitute ? { insteadOf: { model: asked, reason: substitute.reason } } : {}),
        text: answer,
        tokensIn: number(output.tokens_in),
        tokensOut: number(output.tokens_out),
        cost: number(output.cost_eur),
        latency: number(output.latency_ms),
      });
    }
  }
  return responses;
}

/** The model that wrote an analysis, and the one asked when the fallback wrote it in its place (from its pseudo-turn). */
export function analysisAuthor(
  record: SynthesisRecord,
  turn: Turn | undefined,
): Pick<ExportResponse, 'model' | 'insteadOf'> {
  const asked = text(record.model_id) ?? '';
  const substitute = analysisSubstitute(turn);
  return substitute
    ? { model: substitute.modelId, insteadOf: { model: asked, reason: substitute.reason } }
    : { model: asked };
}

/** The note under an answer the fallback wrote: who was asked, why it did not answer, who did. */
export function insteadOfText(response: Pick<ExportResponse, 'model' | 'insteadOf'>, t: Translate): string | undefined {
  const asked = response.insteadOf;
  if (!asked) return undefined;
  return asked.reason
    ? t('orchestration:fallback.insteadBecause', {
        from: asked.model,
        to: response.model,
        reason: asked.reason,
        defaultValue: "{{from}} n'a pas répondu ({{reason}}) ; {{to}} a répondu à sa place.",
      })
    : t('orchestration:fallback.instead', {
        from: asked.model,
        to: response.model,
        defaultValue: "{{from}} n'a pas répondu ; {{to}} a répondu à sa place.",
      });
}

const nonEmptyText = (value: unknown): string | undefined =>
  typeof value === 'string' && value !== '' ? value : undefined;

/** The debate mode a turn names: its own parameters first, then its steps in order. */
export function turnModeText(turn: Turn): string | undefined {
  const p = paramsOf(turn);
  const own = nonEmptyText(p.debate_mode) ?? nonEmptyText(p.debateMode);
  if (own) return own;
  for (const step of stepsOf(turn)) {
    const out = isObject(step.output_payload) ? step.output_payload : {};
    const metadata = isObject(out.metadata) ? out.metadata : {};
    const input =
      isObject(step.input_payload) && isObject(step.input_payload.strategy_params)
        ? step.input_payload.strategy_params
        : {};
    const found =
      nonEmptyText(out.debate_mode) ??
      nonEmptyText(metadata.debate_mode) ??
      nonEmptyText(input.debate_mode) ??
      nonEmptyText(input.debateMode);
    if (found) return found;
  }
  return undefined;
}

/** The turn's divergence: its mode's value, else the first number its steps carry. */
export function turnDivergence(turn: Turn, modeText: string | undefined): number | undefined {
  if (modeText !== undefined) return debateModeDivergenceTable[resolveDebateMode(modeText, undefined)];
  for (const step of stepsOf(turn)) {
    const out = isObject(step.output_payload) ? step.output_payload : {};
    const metrics = isObject(out.metrics) ? out.metrics : {};
    const metadata = isObject(out.metadata) ? out.metadata : {};
    const input =
      isObject(step.input_payload) && isObject(step.input_payload.strategy_params)
        ? step.input_payload.strategy_params
        : {};
    const found =
      number(metrics.divergence_level) ?? number(metadata.divergence_level) ?? number(input.divergence_level);
    if (found !== undefined) return found;
  }
  return undefined;
}

const presetKeys: Readonly<Record<DebateMode, [string, string]>> = {
  convergent: ['common:divergence.presets.0.0.label', 'Consensus coopératif'],
  constructive: ['common:divergence.presets.0.25.label', 'Coopératif-constructif'],
  balanced: ['common:divergence.presets.0.5.label', 'Débat critique modéré'],
  critical: ['common:divergence.presets.0.75.label', 'Débat combatif'],
  refutative: ['common:divergence.presets.1.0.label', 'Réfutation socratique'],
};

/** The label of a divergence, banded exactly as divergences map to debate modes. */
export function divergenceLabel(divergence: number | undefined, t: Translate): string {
  if (divergence === undefined) return t('common:export.undefined', { defaultValue: 'Non défini' });
  const [key, fallback] = presetKeys[debateModeFromDivergence(Math.min(1, Math.max(0, divergence)))];
  return t(key, { defaultValue: fallback });
}

/**
 * The turn's number from the first non-empty `turn_label` among its step outputs. The service
 * labels a turn with its own word ("Tour 0"); the heading has the word already, so only the
 * number is kept ("Tour 0", not "Tour Tour 0"). A label without a number is kept whole.
 */
export function turnLabel(turn: Turn): string | undefined {
  for (const step of stepsOf(turn)) {
    const out = step.output_payload;
    const label = isObject(out) ? nonEmptyText(out.turn_label) : undefined;
    if (label) return /(\d+)\D*$/.exec(label)?.[1] ?? label;
  }
  return undefined;
}

export function turnTypeText(printedBefore: number, strategyId: string, t: Translate): string {
  if (printedBefore === 0) return t('common:export.turnType.initial', { defaultValue: 'Initial' });
  if (strategyId === 'alternating_dialogue' || strategyId === 'alternating_dialogue_adaptive') {
    return t('common:export.turnType.alternating', { defaultValue: 'Alterné' });
  }
  return t('common:export.turnType.crossed', { defaultValue: 'Croisé' });
}

export interface ModelRow {
  model: string;
  tokens: number;
  cost: number;
  latency: number;
}

/** Models by falling cost, then those only the token map has, in its order. */
export function perModelRows(
  tokens: Record<string, number> | undefined,
  costs: Record<string, number> | undefined,
  latencies: Record<string, number> | undefined,
): ModelRow[] {
  const tokenMap = isObject(tokens) ? tokens : {};
  const costMap = isObject(costs) ? costs : {};
  const latencyMap = isObject(latencies) ? latencies : {};
  const value = (map: Record<string, unknown>, key: string) =>
    number(Object.hasOwn(map, key) ? map[key] : undefined) ?? 0;
  const costed = Object.keys(costMap).sort((a, b) => value(costMap, b) - value(costMap, a));
  const models = [...costed, ...Object.keys(tokenMap).filter((m) => !Object.hasOwn(costMap, m))];
  return models.map((model) => ({
    model,
    tokens: value(tokenMap, model),
    cost: value(costMap, model),
    latency: value(latencyMap, model),
  }));
}

export function debateTurnCount(turns: readonly Turn[]): number {
  return turns.filter((t) => !isSynthesisPseudoTurn(t)).length;
}

/** A date in the export's form: two-digit day and month, four-digit year, two-digit hour and minute. */
export function formatExportDate(value: string | number | Date, language: string): string {
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return String(value);
  return new Intl.DateTimeFormat(language, {
    day: '2-digit',
    month: '2-digit',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  }).format(date);
}

export function formatNumber(value: number, language: string): string {
  return new Intl.NumberFormat(language).format(value);
}

/** A number with exactly `digits` decimals in the language's format (a cost, a share). */
export function formatDecimal(value: number, digits: number, language: string): string {
  return new Intl.NumberFormat(language, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(
    value,
  );
}
