// Reading a snapshot file back as a new session. The file is untrusted: it is
// checked as a whole before any of it is copied, and refused with a text that
// names what is wrong.
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { normalizeSnapshotForExport } from '@core/exports/normalize';
import { SNAPSHOT_FORMAT } from '@core/exports/snapshot';
import type { RestoreSessionResponse, Turn } from '@core/service/types';
import type { SessionSnapshot } from '@core/sessions/types';
import { isStrategyId, LEGACY_STRATEGY_ID } from '@core/strategies';

export const ANALYSIS_EXPORT_REFUSAL =
  "Ce fichier semble être un export d'analyse (SessionAnalysisExport). Il n'est pas suffisant pour reprendre une session. Veuillez exporter la session au format snapshot complet.";
export const UNKNOWN_FORMAT_REFUSAL = 'Format de fichier non reconnu. Attendu: export snapshot complet Quillastro.';
export const INCOMPLETE_SNAPSHOT_REFUSAL = 'Snapshot incomplet: strategyId/createdAt/turns requis.';
export const READ_ONLY_IMPORT_NOTICE =
  "Session importée, mais la reprise complète n'est pas garantie (mode lecture seule). Pour une reprise fiable, exportez/importez un snapshot complet incluant strategy_specific_state.";

/**
 * Bounds far above any real session; past them a file is refused before it is read
 * further. No larger file: the service takes no request over 32 MiB, and a session
 * it cannot be told of could never be continued.
 */
export const IMPORT_LIMITS = Object.freeze({ maxBytes: 32 * 1024 * 1024, maxDepth: 64, maxValues: 2_000_000 });

/**
 * Longest texts a file may hold, in characters, far above what a session reaches:
 * a title is a prompt's first 70 characters or a name typed by hand; a prompt or a
 * model answer is bounded by the 10,000 tokens a model is sent or may write (a
 * hundred times that here); any other text is an id, a date, a mode or an error.
 */
export const IMPORT_TEXT_LIMITS = Object.freeze({
  title: 10_000,
  prompt: 1_000_000,
  answer: 1_000_000,
  other: 100_000,
});

type TextKind = keyof typeof IMPORT_TEXT_LIMITS;

const ANSWER_KEYS = new Set([
  'response_text',
  'text',
  'synthesis_text',
  'reasoning',
  'summary',
  'global_summary',
  'context_summary',
  'last_responses',
  'responses',
  'content',
]);
const PROMPT_KEYS = new Set(['user_message', 'user_intervention', 'intervention']);

/** What a text is, by its field (or, for the values of a map or list, by the field holding them). */
function textKind(key: string | number, parentKey: string | number | undefined): TextKind {
  if (key === 'title') return 'title';
  for (const name of [key, parentKey]) {
    if (typeof name !== 'string') continue;
    if (PROMPT_KEYS.has(name) || /prompt/i.test(name)) return 'prompt';
    if (ANSWER_KEYS.has(name)) return 'answer';
  }
  return 'other';
}

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

function isWellFormed(text: string): boolean {
  const check = (text as { isWellFormed?: () => boolean }).isWellFormed;
  return typeof check === 'function' ? check.call(text) : !LONE_SURROGATE.test(text);
}

const FORBIDDEN_KEYS = new Set(['__proto__', 'constructor', 'prototype']);
export { LEGACY_STRATEGY_ID };
const STATE_STRATEGIES = new Set(['cross_dialogue_adaptive', 'cross_trilogue', 'cross_trilogue_adaptive']);

export class ImportRefusal extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ImportRefusal';
  }
}

export type ImportMode = 'resume' | 'read_only';

export interface ImportResult {
  sessionId: string;
  mode: ImportMode;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// ---- the file as a whole ----

interface Visit {
  value: unknown;
  depth: number;
  parent: Visit | null;
  key: string | number;
}

function pathOf(visit: Visit): string {
  const parts: string[] = [];
  for (let at: Visit | null = visit; at?.parent; at = at.parent) {
    parts.push(typeof at.key === 'number' ? `[${at.key}]` : `.${at.key}`);
  }
  return `fichier${parts.reverse().join('')}`;
}

function checkText(text: string, kind: TextKind, where: () => string): void {
  const limit = IMPORT_TEXT_LIMITS[kind];
  if (text.length > limit)
    throw new ImportRefusal(
      `Fichier refusé: ${where()}: texte trop long (${text.length} caractères, au plus ${limit}).`,
    );
  if (!isWellFormed(text))
    throw new ImportRefusal(`Fichier refusé: ${where()}: caractère invalide (demi-paire UTF-16 isolée).`);
}

/**
 * Refuses prototype keys, numbers that are not finite, texts past their bounds or
 * not well formed, and files too deep or too large. Runs before anything is copied.
 */
export function checkFileStructure(
  data: unknown,
  limits: { maxDepth: number; maxValues: number } = IMPORT_LIMITS,
): void {
  const tooLarge = () => new ImportRefusal(`Fichier refusé: trop volumineux (plus de ${limits.maxValues} valeurs).`);
  const stack: Visit[] = [{ value: data, depth: 0, parent: null, key: '' }];
  let values = 1;
  while (stack.length > 0) {
    const visit = stack.pop()!;
    const { value, depth } = visit;
    if (typeof value === 'number' && !Number.isFinite(value))
      throw new ImportRefusal(`Fichier refusé: ${pathOf(visit)} n'est pas un nombre fini.`);
    if (typeof value === 'string') checkText(value, textKind(visit.key, visit.parent?.key), () => pathOf(visit));
    if (typeof value !== 'object' || value === null) continue;
    if (depth >= limits.maxDepth)
      throw new ImportRefusal(`Fichier refusé: imbrication trop profonde (plus de ${limits.maxDepth} niveaux).`);
    if (Array.isArray(value)) {
      values += value.length;
      if (values > limits.maxValues) throw tooLarge();
      for (let i = value.length - 1; i >= 0; i -= 1)
        stack.push({ value: value[i], depth: depth + 1, parent: visit, key: i });
      continue;
    }
    const prototype = Object.getPrototypeOf(value);
    if (prototype !== Object.prototype && prototype !== null)
      throw new ImportRefusal(`Fichier refusé: ${pathOf(visit)} n'est pas une valeur JSON.`);
    const keys = Object.keys(value);
    values += keys.length;
    if (values > limits.maxValues) throw tooLarge();
    for (const key of keys) {
      if (FORBIDDEN_KEYS.has(key))
        throw new ImportRefusal(`Fichier refusé: clé interdite « ${key} » dans ${pathOf(visit)}.`);
      checkText(key, 'other', () => `une clé de ${pathOf(visit)}`);
      stack.push({ value: (value as Record<string, unknown>)[key], depth: depth + 1, parent: visit, key });
    }
  }
}

// ---- the file's bytes ----

/** Offset of the first byte that is not part of well-formed UTF-8, or -1. */
export function firstInvalidUtf8(bytes: Uint8Array): number {
  let i = 0;
  while (i < bytes.length) {
    const b = bytes[i];
    if (b < 0x80) {
      i += 1;
      continue;
    }
    let length: number;
    let min: number;
    if (b >= 0xc2 && b <= 0xdf) [length, min] = [2, 0x80];
    else if (b >= 0xe0 && b <= 0xef) [length, min] = [3, 0x800];
    else if (b >= 0xf0 && b <= 0xf4) [length, min] = [4, 0x10000];
    else return i;
    if (i + length > bytes.length) return i;
    let code = b & (0xff >> (length + 1));
    for (let k = 1; k < length; k += 1) {
      const c = bytes[i + k];
      if ((c & 0xc0) !== 0x80) return i;
      code = (code << 6) | (c & 0x3f);
    }
    // Overlong forms, encoded surrogates and code points past U+10FFFF.
    if (code < min || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return i;
    i += length;
  }
  return -1;
}

/** Where the end of a JSON text's beginning lies, in the file's path notation (`fichier.a[2].b`). */
export function jsonPathAtEnd(text: string): string {
  type Level = { list: true; index: number } | { list: false; key: string | null; awaitingKey: boolean };
  const levels: Level[] = [];
  let inString = false;
  let stringIsKey = false;
  let stringStart = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    const top = levels[levels.length - 1];
    if (inString) {
      if (c === '\\') i += 1;
      else if (c === '"') {
        inString = false;
        if (stringIsKey && top && !top.list) {
          try {
            top.key = JSON.parse(text.slice(stringStart, i + 1)) as string;
          } catch {
            top.key = text.slice(stringStart + 1, i);
          }
        }
      }
      continue;
    }
    if (c === '"') {
      inString = true;
      stringIsKey = !!top && !top.list && top.awaitingKey;
      stringStart = i;
    } else if (c === '{') levels.push({ list: false, key: null, awaitingKey: true });
    else if (c === '[') levels.push({ list: true, index: 0 });
    else if (c === '}' || c === ']') levels.pop();
    else if (c === ':' && top && !top.list) top.awaitingKey = false;
    else if (c === ',' && top) {
      if (top.list) top.index += 1;
      else {
        top.key = null;
        top.awaitingKey = true;
      }
    }
  }
  let path = 'fichier';
  for (const level of levels) {
    if (level.list) path += `[${level.index}]`;
    else if (level.key !== null && !(inString && stringIsKey && level === levels[levels.length - 1]))
      path += `.${level.key}`;
  }
  return inString && stringIsKey ? `une clé de ${path}` : path;
}

/**
 * The value of a snapshot file read from its bytes. Text that is not well-formed
 * UTF-8 is refused, naming where it lies, rather than replaced.
 */
export function parseSnapshotBytes(bytes: Uint8Array): unknown {
  let text: string;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    const at = firstInvalidUtf8(bytes);
    const before = new TextDecoder('utf-8').decode(bytes.subarray(0, Math.max(0, at)));
    throw new ImportRefusal(
      `Fichier refusé: ${jsonPathAtEnd(before)}: texte qui n'est pas de l'UTF-8 valide (octet ${at}).`,
    );
  }
  return JSON.parse(text);
}

// ---- field checks ----

type Check = (value: unknown, path: string) => void;

function invalid(path: string, problem: string): never {
  throw new ImportRefusal(`Snapshot invalide: ${path} ${problem}.`);
}

const isText: Check = (v, p) => {
  if (typeof v !== 'string') invalid(p, 'doit être un texte');
};
const isBoolean: Check = (v, p) => {
  if (typeof v !== 'boolean') invalid(p, 'doit être un booléen');
};
const isNumber: Check = (v, p) => {
  if (typeof v !== 'number' || !Number.isFinite(v)) invalid(p, 'doit être un nombre fini');
};
const isAmount: Check = (v, p) => {
  if (typeof v !== 'number' || !Number.isFinite(v) || v < 0) invalid(p, 'doit être un nombre fini positif ou nul');
};
const isIndex: Check = (v, p) => {
  if (typeof v !== 'number' || !Number.isSafeInteger(v) || v < 0) invalid(p, 'doit être un entier positif ou nul');
};
const isDate: Check = (v, p) => {
  if (typeof v !== 'string' || Number.isNaN(Date.parse(v))) invalid(p, 'doit être une date valide');
};
const isRecord: Check = (v, p) => {
  if (!isObject(v)) invalid(p, 'doit être un objet');
};
const isList: Check = (v, p) => {
  if (!Array.isArray(v)) invalid(p, 'doit être une liste');
};
const listOf =
  (check: Check): Check =>
  (v, p) => {
    isList(v, p);
    (v as unknown[]).forEach((item, i) => check(item, `${p}[${i}]`));
  };
const mapOf =
  (check: Check): Check =>
  (v, p) => {
    isRecord(v, p);
    for (const [key, item] of Object.entries(v as Record<string, unknown>)) check(item, `${p}.${key}`);
  };
const shape =
  (fields: Record<string, Check>): Check =>
  (v, p) => {
    isRecord(v, p);
    const record = v as Record<string, unknown>;
    for (const [key, check] of Object.entries(fields)) {
      // null stands for an absent optional field in files of earlier versions.
      if (Object.hasOwn(record, key) && record[key] !== null && record[key] !== undefined)
        check(record[key], `${p}.${key}`);
    }
  };

const checkOutput = shape({
  model_id: isText,
  response_text: isText,
  text: isText,
  tokens_in: isAmount,
  tokens_out: isAmount,
  latency_ms: isAmount,
  cost_eur: isAmount,
});

const checkOutputs: Check = (v, p) => (Array.isArray(v) ? listOf(checkOutput)(v, p) : checkOutput(v, p));

const checkStep = shape({
  step_type: isText,
  executor: isText,
  model_ids: listOf(isText),
  input_payload: isRecord,
  output_payload: shape({
    outputs: checkOutputs,
    metrics: isRecord,
    metadata: isRecord,
    debate_mode: isText,
    turn_label: isText,
    model_id: isText,
    response_text: isText,
    strategy_specific_state: isRecord,
  }),
});

const checkTurnParams = shape({
  action: isText,
  debate_mode: isText,
  debateMode: isText,
  divergence_level: isNumber,
  intervention_focus_only: isBoolean,
  selected_models: listOf(isText),
  user_intervention: isText,
  synthesis_text: isText,
  synthesis_model_id: isText,
  synthesis_mode: isText,
  synthesis_id: isText,
  synthesis_turn_index: isIndex,
  synthesis_timestamp: isDate,
  synthesis_number: isNumber,
  synthesis_tokens_in: isAmount,
  synthesis_tokens_out: isAmount,
  synthesis_cost_eur: isAmount,
  synthesis_used_summary: isBoolean,
});

const checkTurn = shape({
  turn_index: isIndex,
  turn_id: isText,
  created_at: isDate,
  user_message: isText,
  strategy_id: isText,
  strategy_params: checkTurnParams,
  cycles: listOf(shape({ index: isNumber, steps: listOf(checkStep) })),
});

const checkSynthesisRecord = shape({
  model_id: isText,
  synthesis_text: isText,
  timestamp: isDate,
  turn_index: isIndex,
  synthesis_number: isNumber,
  synthesis_mode: isText,
  synthesis_id: isText,
  tokens_in: isAmount,
  tokens_out: isAmount,
  cost_eur: isAmount,
  used_summary: isBoolean,
});

const checkConfig = shape({
  selectedModels: listOf(isText),
  systemPrompts: mapOf(isText),
  initialPrompt: isText,
  maxInputTokens: isAmount,
  maxOutputTokens: isAmount,
  summaryModelId: isText,
  enableSummary: isBoolean,
  maxSummaryTokens: isAmount,
  summaryEveryNTurns: isAmount,
  debateMode: isText,
  divergenceLevel: isNumber,
  anonymizationEnabled: isBoolean,
  synthesisAnonymizationEnabled: isBoolean,
  modelGenerationParams: isRecord,
  sessionSynthesisGenerationParams: isRecord,
  adaptiveMetrics: isRecord,
  routerRecommendations: isList,
});

const checkSnapshotFields = shape({
  id: isText,
  title: isText,
  createdAt: isDate,
  updatedAt: isDate,
  turnCount: isIndex,
  tokens_total: isAmount,
  tokens_in: isAmount,
  tokens_out: isAmount,
  cost_total: isAmount,
  latency_total: isAmount,
  tokens_per_model: mapOf(isAmount),
  cost_per_model: mapOf(isAmount),
  latency_per_model: mapOf(isAmount),
  config: checkConfig,
  turns: listOf(checkTurn),
  syntheses: listOf(checkSynthesisRecord),
  strategy_specific_state: isRecord,
  is_pinned: isBoolean,
  tags: listOf(isText),
  schemaVersion: isNumber,
  legacy: isRecord,
});

/** The checked snapshot of a file, or a refusal naming the first fault found. */
export function readSnapshotFile(data: unknown): Record<string, unknown> {
  checkFileStructure(data);
  if (
    isObject(data) &&
    typeof data.sessionId === 'string' &&
    typeof data.strategyId === 'string' &&
    Array.isArray(data.turns) &&
    isObject(data.summary)
  ) {
    throw new ImportRefusal(ANALYSIS_EXPORT_REFUSAL);
  }
  if (
    !isObject(data) ||
    data.format !== SNAPSHOT_FORMAT ||
    (data.format_version !== 1 && data.format_version !== 2) ||
    !isObject(data.snapshot)
  ) {
    throw new ImportRefusal(UNKNOWN_FORMAT_REFUSAL);
  }
  const snapshot = data.snapshot;
  // A session migrated from an earlier version has strategy "unknown" and, mostly, no turns.
  const migrated = snapshot.strategyId === LEGACY_STRATEGY_ID;
  if (
    snapshot.strategyId == null ||
    snapshot.createdAt == null ||
    !Array.isArray(snapshot.turns) ||
    (snapshot.turns.length === 0 && !migrated)
  ) {
    throw new ImportRefusal(INCOMPLETE_SNAPSHOT_REFUSAL);
  }
  if (!migrated && !isStrategyId(snapshot.strategyId))
    invalid('snapshot.strategyId', `doit être l'une des six stratégies ou « ${LEGACY_STRATEGY_ID} »`);
  checkSnapshotFields(snapshot, 'snapshot');
  return snapshot;
}

// ---- the new session ----

export interface PreparedImport {
  session: SessionSnapshot;
  /** the file carries a state the service can resume from */
  carriesState: boolean;
  /** the strategy cannot resume without such a state */
  needsState: boolean;
}

function timeOf(value: unknown): number {
  if (typeof value !== 'string') return 0;
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? 0 : parsed;
}

/** Turns in debate order (each analysis after the turn it follows), numbered 0 to n-1. */
export function renumberTurns(turns: readonly Turn[], nowIso: string): Turn[] {
  const keyed = turns.map((original, position) => {
    const turn = structuredClone(original);
    const p = isObject(turn.strategy_params) ? turn.strategy_params : {};
    if (isSynthesisPseudoTurn(turn)) {
      const stamp =
        typeof p.synthesis_timestamp === 'string' && p.synthesis_timestamp !== '' ? p.synthesis_timestamp : undefined;
      const sortKey =
        typeof p.synthesis_turn_index === 'number' ? p.synthesis_turn_index : (turn.turn_index ?? position);
      return { turn, sortKey, kind: 1, time: timeOf(stamp ?? turn.created_at), position, stamp };
    }
    return {
      turn,
      sortKey: turn.turn_index ?? position,
      kind: 0,
      time: timeOf(turn.created_at),
      position,
      stamp: undefined,
    };
  });
  keyed.sort((a, b) => a.sortKey - b.sortKey || a.kind - b.kind || a.time - b.time || a.position - b.position);
  return keyed.map(({ turn, stamp }, index) => {
    turn.turn_index = index;
    if (!turn.created_at) turn.created_at = stamp ?? nowIso;
    return turn;
  });
}

/** The strategies of two models, which the service restores and continues with exactly two. */
const TWO_MODEL_STRATEGIES: Readonly<Record<string, string>> = {
  cross_dialogue: 'Dialogue croisé',
  cross_dialogue_adaptive: 'Dialogue croisé adaptatif',
};

/**
 * The models a cross dialogue session is continued with, read as the service reads
 * them when it is given the session: its state's configuration, else the models its
 * latest debate turn asked for, else those that answered its debate turns.
 */
function restoredModels(session: Pick<SessionSnapshot, 'strategyId' | 'turns' | 'strategy_specific_state'>) {
  const state = isObject(session.strategy_specific_state) ? session.strategy_specific_state : {};
  const part = isObject(state[session.strategyId])
    ? state[session.strategyId]
    : Object.values(state).find((value) => isObject(value));
  const configured = isObject(part) && isObject(part.config) ? part.config.selected_models : undefined;
  if (Array.isArray(configured) && configured.length > 0) return configured as unknown[];
  const debate = session.turns.filter((t) => !isSynthesisPseudoTurn(t));
  const byIndex = [...debate].sort((a, b) => (a.turn_index ?? -1) - (b.turn_index ?? -1));
  const asked = byIndex.map((t) => t.strategy_params?.selected_models).filter((m) => Array.isArray(m) && m.length > 0);
  if (asked.length > 0) return asked[asked.length - 1] as unknown[];
  const answered: string[] = [];
  for (const turn of debate) {
    for (const cycle of turn.cycles ?? []) {
      for (const step of cycle.steps ?? []) {
        if ((step.step_type ?? 'generate') !== 'generate') continue;
        const outputs = step.output_payload?.outputs;
        for (const out of Array.isArray(outputs) ? outputs : isObject(outputs) ? [outputs] : []) {
          const id = isObject(out) ? out.model_id : undefined;
          if (typeof id === 'string' && id && !answered.includes(id)) answered.push(id);
        }
      }
    }
  }
  return answered;
}

/** A cross dialogue session of another number of models could be stored, but never continued: it is refused. */
function refuseWrongModelCount(session: SessionSnapshot): void {
  const name = TWO_MODEL_STRATEGIES[session.strategyId];
  const models = name ? restoredModels(session) : [];
  if (!name || models.length === 0 || models.length === 2) return;
  throw new ImportRefusal(
    `Import refusé: ${name} : exactement deux modèles différents sont requis, cette session en compte ` +
      `${models.length} (${models.map(String).join(', ')}). Rien n'a été enregistré.`,
  );
}

/** Builds the session a file becomes, under a new id; the file's value is left as it was. */
export function prepareImportedSession(data: unknown, newId: string, now: Date): PreparedImport {
  const file = readSnapshotFile(data);
  const nowIso = now.toISOString();
  const normalized = normalizeSnapshotForExport(structuredClone(file) as unknown as SessionSnapshot, {
    preserveLegacy: true,
  });

  const state = normalized.strategy_specific_state;
  const carriesState = isObject(state) && Object.keys(state).length > 0;
  const needsState = STATE_STRATEGIES.has(normalized.strategyId);

  let rewrittenState: Record<string, unknown> | undefined;
  if (isObject(state)) {
    rewrittenState = {};
    for (const [key, entry] of Object.entries(state)) {
      rewrittenState[key] =
        isObject(entry) && typeof entry.session_id === 'string' ? { ...entry, session_id: newId } : entry;
    }
  }

  const turns = renumberTurns(normalized.turns, nowIso);
  const tags = [...(Array.isArray(normalized.tags) ? normalized.tags : []), 'imported'].filter(
    (tag, i, all) => all.indexOf(tag) === i,
  );
  const session: SessionSnapshot = {
    ...normalized,
    id: newId,
    createdAt: normalized.createdAt,
    updatedAt: nowIso,
    // Analyses are not debate turns.
    turnCount: turns.filter((t) => !isSynthesisPseudoTurn(t)).length,
    turns,
    tags,
  };
  if (rewrittenState) session.strategy_specific_state = rewrittenState;
  else delete session.strategy_specific_state;
  refuseWrongModelCount(session);
  return { session, carriesState, needsState };
}

/** Whether the imported session can be continued, from what the service answered (null: the restore failed). */
export function importModeAfterRestore(
  prepared: Pick<PreparedImport, 'carriesState' | 'needsState'>,
  reply: RestoreSessionResponse | null,
): ImportMode {
  if (reply === null) return prepared.carriesState ? 'resume' : prepared.needsState ? 'read_only' : 'resume';
  return prepared.needsState && !prepared.carriesState && reply.has_strategy_specific_state === false
    ? 'read_only'
    : 'resume';
}

function randomHex(length: number): string {
  let hex = '';
  while (hex.length < length) hex += Math.floor(Math.random() * 16).toString(16);
  return hex;
}

/** A session id that no stored session has. */
export function newImportedSessionId(isTaken: (id: string) => boolean, now: () => number = Date.now): string {
  for (;;) {
    const id =
      typeof globalThis.crypto?.randomUUID === 'function'
        ? globalThis.crypto.randomUUID()
        : `import_${now()}_${randomHex(8)}`;
    if (!isTaken(id)) return id;
  }
}
