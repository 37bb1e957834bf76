// Lays a trilogue's turns out per model: one column per model, one item per turn
// index, with placeholders for missing answers and duplicates merged.
import { substituteOf, type Substitute } from '@core/debate/substitute';
import type { StepMetrics, Turn } from '@core/service/types';

export type TrilogueItemStatus = 'ok' | 'error' | 'streaming' | 'placeholder';

export interface TrilogueTargetNote {
  for_model_id: string;
  targets: string[];
  order: string[];
  recent_window: number;
  budgets_applied: Record<string, unknown>;
}

export interface TrilogueItemMetrics {
  tokens_in?: number;
  tokens_out?: number;
  latency_ms?: number;
  cost_eur?: number;
}

export interface TrilogueItem {
  turn_index: number;
  status: TrilogueItemStatus;
  response_text: string;
  reasoning?: string;
  error_message: string | null;
  is_quota_error: boolean;
  trilogue_meta: TrilogueTargetNote | null;
  metrics?: TrilogueItemMetrics;
  created_at: string | null;
  targets?: string[];
  /** the model that wrote the answer in place of the column's */
  substitute?: Substitute;
  /** the provider stopped the answer at the output-token limit */
  cut?: boolean;
}

export interface TrilogueColumn {
  model_id: string;
  items: TrilogueItem[];
  valid_responses_count: number;
  errors_count: number;
  placeholders_count: number;
}

export interface TriloguePivotResult {
  columns: Record<string, TrilogueColumn>;
  model_ids: string[];
  all_turn_indices: Set<number>;
  min_turn_index: number | null;
  max_turn_index: number | null;
}

/** A model whose provider is being switched during a run. */
export interface FallbackInfo {
  fromModel: string;
  toModel: string;
  reason: string;
}

export type TrilogueItemLookup = (modelId: string, turnIndex: number) => TrilogueItem | undefined;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const stringList = (value: unknown): string[] => (Array.isArray(value) ? value.map((v) => String(v)) : []);

function normaliseNote(raw: Record<string, unknown>): TrilogueTargetNote {
  return {
    for_model_id: typeof raw.for_model_id === 'string' ? raw.for_model_id : '',
    targets: stringList(raw.targets),
    order: stringList(raw.order),
    recent_window: typeof raw.recent_window === 'number' ? raw.recent_window : 2,
    budgets_applied: isRecord(raw.budgets_applied) ? raw.budgets_applied : {},
  };
}

/** The step's own note and the list of every answering model's note. */
function stepNotes(payload: Record<string, unknown>): {
  own: TrilogueTargetNote | null;
  all: Record<string, unknown>[];
} {
  const meta = payload.meta;
  if (!isRecord(meta) || !isRecord(meta.trilogue)) return { own: null, all: [] };
  const trilogue = meta.trilogue;
  const all = Array.isArray(trilogue.targets_used) ? trilogue.targets_used.filter(isRecord) : [];
  let raw: Record<string, unknown> | undefined;
  if (typeof trilogue.for_model_id === 'string') raw = trilogue;
  else if (all.length > 0) raw = all[0];
  if (!raw) return { own: null, all };
  const own = normaliseNote(raw);
  return { own: own.for_model_id ? own : null, all };
}

const figureKeys = ['tokens_in', 'tokens_out', 'latency_ms', 'cost_eur'] as const;

function figuresOf(source: unknown): TrilogueItemMetrics | undefined {
  if (!isRecord(source)) return undefined;
  const figures: TrilogueItemMetrics = {};
  let any = false;
  for (const key of figureKeys) {
    const value = source[key];
    if (typeof value === 'number' && Number.isFinite(value)) {
      figures[key] = value;
      any = true;
    }
  }
  return any ? figures : undefined;
}

function targetsOf(note: TrilogueTargetNote | null): string[] | undefined {
  if (!note) return undefined;
  return note.order.length > 0 ? note.order : note.targets;
}

function placeholder(turnIndex: number): TrilogueItem {
  return {
    turn_index: turnIndex,
    status: 'placeholder',
    response_text: '',
    error_message: null,
    is_quota_error: false,
    trilogue_meta: null,
    created_at: null,
  };
}

/** Every model id a turn names, in its steps and their outputs. */
function modelIdsOfTurns(turns: readonly Turn[]): Set<string> {
  const ids = new Set<string>();
  for (const turn of turns) {
    for (const cycle of Array.isArray(turn?.cycles) ? turn.cycles : []) {
      for (const step of Array.isArray(cycle?.steps) ? cycle.steps : []) {
        for (const id of Array.isArray(step?.model_ids) ? step.model_ids : [])
          if (id !== '' && id != null) ids.add(String(id));
        const outputs = isRecord(step?.output_payload) ? step.output_payload.outputs : undefined;
        for (const output of Array.isArray(outputs) ? outputs : []) {
          if (isRecord(output) && output.model_id != null && String(output.model_id) !== '')
            ids.add(String(output.model_id));
        }
      }
    }
  }
  return ids;
}

export function triloguePivot(turns: readonly Turn[], modelIds?: readonly string[] | null): TriloguePivotResult {
  const indexed = turns.filter((turn) => typeof turn?.turn_index === 'number');
  const indices = indexed.map((turn) => turn.turn_index as number);
  const seen = new Set<number>();
  const duplicated = new Set<number>();
  for (const index of indices) (seen.has(index) ? duplicated : seen).add(index);
  if (duplicated.size > 0) {
    console.error('🔴 [triloguePivot] DUPLICATE DETECTED before pivot:', {
      total: indices.length,
      indices,
      duplicates: [...duplicated],
    });
  }
  const allIndices = new Set(indices);
  const sortedIndices = [...allIndices].sort((a, b) => a - b);

  const given = modelIds && modelIds.length > 0 ? [...modelIds] : null;
  const order = given ?? [...modelIdsOfTurns(turns)].sort();
  const columnSet = new Set(order);

  const items = new Map<string, TrilogueItem>();
  const keyOf = (index: number, model: string) => `${index}\u0000${model}`;
  // Array.prototype.sort is stable: equal indices keep their input order.
  const ordered = [...indexed].sort((a, b) => (a.turn_index as number) - (b.turn_index as number));

  for (const turn of ordered) {
    const turnIndex = turn.turn_index as number;
    const cycles = (Array.isArray(turn.cycles) ? turn.cycles : [])
      .slice()
      .sort((a, b) => (a?.index ?? 0) - (b?.index ?? 0));
    for (const cycle of cycles) {
      for (const step of Array.isArray(cycle?.steps) ? cycle.steps : []) {
        const payload = step?.output_payload;
        if (!isRecord(payload)) continue;
        const outputs = Array.isArray(payload.outputs) ? payload.outputs.filter(isRecord) : [];
        const { own, all } = stepNotes(payload);
        const stepFigures = figuresOf(payload.metrics as StepMetrics | undefined);
        const stepModels = Array.isArray(step.model_ids) ? step.model_ids : [];
        for (const output of outputs) {
          const modelId = output.model_id == null ? '' : String(output.model_id);
          if (!modelId) continue;
          const text = output.response_text == null ? '' : String(output.response_text);
          const error = output.error == null ? null : String(output.error);
          const quota =
            typeof output.is_quota_error === 'boolean' ? output.is_quota_error : output.is_quota_error === 'true';
          const streaming = output.streaming === true;
          const cut = output.output_limit_reached === true;
          const reasoning =
            typeof output.reasoning === 'string' && output.reasoning !== '' ? output.reasoning : undefined;
          let column = modelId;
          if (!columnSet.has(modelId) && stepModels.length > 0 && columnSet.has(String(stepModels[0])))
            column = String(stepModels[0]);
          // Earlier versions put the stand-in's own id on its answer, in the asked model's step.
          const substitute =
            error !== null ? undefined : (substituteOf(output) ?? (column !== modelId ? { modelId } : undefined));

          let note: TrilogueTargetNote | null = null;
          if (own && own.for_model_id === modelId) note = own;
          else if (own || all.length > 0) {
            const entry = all.find((candidate) => candidate.for_model_id === modelId);
            if (entry) note = normaliseNote(entry);
          }
          // A step holding several answers carries their sum: each answer keeps its own figures.
          const figures = outputs.length > 1 ? figuresOf(output) : (figuresOf(output) ?? stepFigures);

          const key = keyOf(turnIndex, column);
          const existing = items.get(key);
          if (existing) {
            const answers = text !== '' && error === null;
            if (answers) {
              existing.response_text = text;
              existing.status = 'ok';
              existing.error_message = null;
              existing.is_quota_error = false;
              if (substitute) existing.substitute = substitute;
              else delete existing.substitute;
              if (cut) existing.cut = true;
              else delete existing.cut;
            } else if (error !== null && existing.status !== 'ok') {
              // An error for an answer still pending ends its spinner and is shown.
              existing.status = 'error';
              existing.response_text = '';
              existing.error_message = error;
              existing.is_quota_error = quota;
              delete existing.cut;
            }
            if (reasoning) existing.reasoning = reasoning;
            // A repeated record of the same answer must not count its cost twice:
            // the answer that gives the text gives the figures, latency is the larger.
            if (figures) {
              const latencies = [existing.metrics?.latency_ms, figures.latency_ms].filter(
                (v): v is number => v !== undefined,
              );
              if (answers || !existing.metrics) existing.metrics = { ...figures };
              if (latencies.length > 0 && existing.metrics) existing.metrics.latency_ms = Math.max(...latencies);
            }
            if (note) {
              existing.trilogue_meta = note;
              existing.targets = targetsOf(note);
            }
            continue;
          }
          const item: TrilogueItem = {
            turn_index: turnIndex,
            status: streaming ? 'streaming' : error !== null ? 'error' : text !== '' ? 'ok' : 'placeholder',
            response_text: error !== null ? '' : text,
            error_message: error,
            is_quota_error: quota,
            trilogue_meta: note,
            created_at: turn.created_at ?? null,
          };
          if (reasoning) item.reasoning = reasoning;
          if (substitute && !streaming) item.substitute = substitute;
          if (cut && error === null) item.cut = true;
          if (figures) item.metrics = { ...figures };
          const targets = targetsOf(note);
          if (targets) item.targets = targets;
          items.set(key, item);
        }
      }
    }
  }

  // Model ids are outside input: one named "constructor", "toString" or "__proto__" is a column like any other.
  const columns: Record<string, TrilogueColumn> = Object.create(null) as Record<string, TrilogueColumn>;
  for (const model of order)
    columns[model] = { model_id: model, items: [], valid_responses_count: 0, errors_count: 0, placeholders_count: 0 };
  for (const [key, item] of items) {
    const model = key.slice(key.indexOf('\u0000') + 1);
    if (columnSet.has(model)) columns[model].items.push(item);
  }
  for (const column of Object.values(columns)) {
    const present = new Set(column.items.map((item) => item.turn_index));
    for (const index of sortedIndices) if (!present.has(index)) column.items.push(placeholder(index));
    column.items.sort((a, b) => a.turn_index - b.turn_index);
    for (const item of column.items) {
      if (item.status === 'ok') column.valid_responses_count += 1;
      else if (item.status === 'error') column.errors_count += 1;
      else column.placeholders_count += 1;
    }
  }

  return {
    columns,
    model_ids: order,
    all_turn_indices: allIndices,
    min_turn_index: sortedIndices.length > 0 ? sortedIndices[0] : null,
    max_turn_index: sortedIndices.length > 0 ? sortedIndices[sortedIndices.length - 1] : null,
  };
}

/** Whether two values read from turns hold the same data (texts and numbers alike, at any depth). */
function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  return keys.every((key) => Object.hasOwn(y, key) && sameData(x[key], y[key]));
}

/**
 * The lookup model id → turn index → item the rows read. With `kept`, the items a lookup
 * gave before: an item holding what one of them holds is that very object, so that a
 * cell whose answer did not change is not drawn again while another streams.
 */
export function buildItemLookup(
  pivot: TriloguePivotResult | null,
  kept?: Map<string, TrilogueItem>,
): TrilogueItemLookup {
  const byModel = new Map<string, Map<number, TrilogueItem>>();
  const same = (model: string, item: TrilogueItem): TrilogueItem => {
    if (!kept) return item;
    const key = `${item.turn_index}\u0000${model}`;
    const before = kept.get(key);
    if (before && sameData(before, item)) return before;
    kept.set(key, item);
    return item;
  };
  if (pivot) {
    for (const column of Object.values(pivot.columns))
      byModel.set(column.model_id, new Map(column.items.map((item) => [item.turn_index, same(column.model_id, item)])));
  }
  return (modelId, turnIndex) => byModel.get(modelId)?.get(turnIndex);
}

export interface SummaryBadge {
  model: string | null;
  tokensIn: number;
  tokensOut: number;
  cost: number;
  text: string | null;
}

export interface TurnBadges {
  summary: SummaryBadge | null;
  scoring: { model: string | null } | null;
}

const summaryStateKeys = ['cross_dialogue_adaptive', 'cross_trilogue_adaptive', 'cross_dialogue'] as const;

/** The context-summary and scoring badges of a turn row. */
export function turnBadges(turn: Turn | null | undefined): TurnBadges {
  const badges: TurnBadges = { summary: null, scoring: null };
  for (const cycle of Array.isArray(turn?.cycles) ? turn.cycles : []) {
    for (const step of Array.isArray(cycle?.steps) ? cycle.steps : []) {
      const payload = step?.output_payload;
      if (!isRecord(payload) || !isRecord(payload.metrics)) continue;
      const metrics = payload.metrics as StepMetrics;
      if (metrics.context_summary_performed === true) {
        let text =
          typeof metrics.context_summary === 'string' && metrics.context_summary.trim()
            ? metrics.context_summary.trim()
            : null;
        if (!text && isRecord(payload.strategy_specific_state)) {
          for (const key of summaryStateKeys) {
            const part = payload.strategy_specific_state[key];
            const summary = isRecord(part) ? part.global_summary : undefined;
            if (typeof summary === 'string' && summary.trim()) {
              text = summary.trim();
              break;
            }
          }
        }
        badges.summary = {
          model: typeof metrics.context_summary_model === 'string' ? metrics.context_summary_model : null,
          tokensIn: Number(metrics.context_summary_tokens_in ?? 0) || 0,
          tokensOut: Number(metrics.context_summary_tokens_out ?? 0) || 0,
          cost: Number(metrics.context_summary_cost ?? 0) || 0,
          text,
        };
        break;
      }
      if (metrics.scoring_only_performed === true) {
        badges.scoring = { model: typeof metrics.scoring_only_model === 'string' ? metrics.scoring_only_model : null };
      }
    }
    if (badges.summary || badges.scoring) break;
  }
  return badges;
}

/** The characters of a text, a pair of surrogates counting one, without spreading a long answer into an array. */
export function characterCount(text: string): number {
  let pairs = 0;
  for (let i = 0; i < text.length - 1; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        pairs++;
        i++;
      }
    }
  }
  return text.length - pairs;
}
