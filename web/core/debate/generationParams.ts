// Per-model generation settings for debate modes and analysis modes. Pure data and functions.
import { debateModes, synthesisModeDefaultTemperatures, type DebateMode, type SynthesisMode } from './modes';

export type ThinkingLevel = 'LOW' | 'MEDIUM' | 'HIGH';

export interface ModelGenerationParams {
  temperature: number;
  topP?: number;
  thinkingLevel?: ThinkingLevel;
}

/** model id -> debate mode -> settings; a view's overrides. */
export type ModelGenerationOverrides = Record<string, Partial<Record<DebateMode, ModelGenerationParams>>>;

export interface SynthesisTemperature {
  temperature?: number;
}

/** model id -> analysis mode -> {temperature}. */
export type SynthesisGenerationParams = Record<string, Partial<Record<SynthesisMode, SynthesisTemperature>>>;

type Temps = [number, number, number, number, number];

function row(temps: Temps, topP?: number, thinking?: ThinkingLevel[]) {
  const entries = debateModes.map((mode, i) => {
    const params: ModelGenerationParams = { temperature: temps[i] };
    if (topP !== undefined) params.topP = topP;
    if (thinking) params.thinkingLevel = thinking[i];
    return [mode, Object.freeze(params)] as const;
  });
  return Object.freeze(Object.fromEntries(entries) as Record<DebateMode, Readonly<ModelGenerationParams>>);
}

const standard: Temps = [0.85, 0.7, 0.5, 0.3, 0.2];
const standardSoft: Temps = [0.85, 0.7, 0.5, 0.3, 0.15];
const mistralTiny: Temps = [0.62, 0.5, 0.35, 0.22, 0.12];
const mistralMid: Temps = [0.68, 0.55, 0.42, 0.28, 0.15];
const jamba: Temps = [0.9, 0.7, 0.5, 0.35, 0.2];

export const modelGenerationDefaults: Readonly<
  Record<string, Readonly<Record<DebateMode, Readonly<ModelGenerationParams>>>>
> = Object.freeze({
  'gemini-3-flash': row([1, 1, 1, 1, 1], 0.95, ['LOW', 'LOW', 'MEDIUM', 'HIGH', 'HIGH']),
  'gemini-3-pro': row(standard, 0.95),
  'gemini-2.5-pro': row(standard, 0.95),
  'gpt-4o': row(standard),
  'gpt-4o-mini': row(standardSoft),
  'gpt-4-turbo': row(standard),
  'claude-opus-4-8': row(standard),
  'claude-opus-4-5-20251101': row(standard),
  'claude-sonnet-4-6': row(standard),
  'claude-sonnet-4-5-20250929': row(standard),
  'claude-haiku-4-5-20251001': row(standardSoft),
  'mistral-tiny': row(mistralTiny),
  'mistral-tiny-latest': row(mistralTiny),
  'mistral-small-latest': row([0.67, 0.55, 0.4, 0.25, 0.15]),
  'mixtral-8x7b': row(mistralMid),
  'mixtral-8x7b-latest': row(mistralMid),
  'mistral-medium': row(mistralMid),
  'mistral-medium-3-5': row(mistralMid),
  'mistral-medium-latest': row(mistralMid),
  'mistral-large-latest': row([0.68, 0.55, 0.42, 0.3, 0.15]),
  'magistral-small-latest': row([0.65, 0.53, 0.4, 0.28, 0.15]),
  'magistral-medium-latest': row(mistralMid),
  'kimi-k2.6': row(standardSoft, 0.95),
  'kimi-k2.5': row(standardSoft, 0.95),
  'jamba-large': row(jamba, 1),
  'jamba-mini': row(jamba, 1),
  default: row(standard),
});

function own<T>(map: Readonly<Record<string, T>> | null | undefined, key: string): T | undefined {
  return map && Object.hasOwn(map, key) ? map[key] : undefined;
}

/**
 * The override, else the model's row, else the default row. Returns the table's own
 * (frozen) entry: callers copy before changing it. An override replaces the entry whole.
 */
export function resolveModelGenerationParams(
  modelId: string,
  mode: DebateMode,
  overrides?: ModelGenerationOverrides | null,
): ModelGenerationParams {
  return (
    own(overrides, modelId)?.[mode] ??
    own(modelGenerationDefaults, modelId)?.[mode] ??
    modelGenerationDefaults.default[mode]
  );
}

/** The table's parameters of a model in a debate mode, its own row else the "default" row. */
export function tableGenerationParams(modelId: string, mode: DebateMode): ModelGenerationParams {
  return own(modelGenerationDefaults, modelId)?.[mode] ?? modelGenerationDefaults.default[mode];
}

/**
 * The overrides after one edit of a model's parameters in one debate mode: the resolved parameters
 * with `patch` applied and the `unset` fields removed. An emptied field leaves the others of that
 * mode (a top-P, a thinking level) as they were; a mode left with nothing but the table's own values
 * is dropped, so the table applies again.
 */
export function editModelOverride(
  overrides: ModelGenerationOverrides,
  modelId: string,
  mode: DebateMode,
  patch: Partial<ModelGenerationParams>,
  unset: readonly (keyof ModelGenerationParams)[] = [],
): ModelGenerationOverrides {
  const next: Partial<ModelGenerationParams> = { ...resolveModelGenerationParams(modelId, mode, overrides), ...patch };
  for (const field of unset) delete next[field];
  const table = tableGenerationParams(modelId, mode) as Partial<ModelGenerationParams>;
  const ownValue = (Object.keys(next) as (keyof ModelGenerationParams)[]).some((field) => next[field] !== table[field]);
  const forModel = { ...own(overrides, modelId) };
  if (ownValue) forModel[mode] = next as ModelGenerationParams;
  else delete forModel[mode];
  const result = { ...overrides };
  if (Object.keys(forModel).length > 0) result[modelId] = forModel;
  else delete result[modelId];
  return result;
}

const temperatureOne = Object.freeze(
  Object.fromEntries(Object.keys(synthesisModeDefaultTemperatures).map((m) => [m, Object.freeze({ temperature: 1 })])),
) as Readonly<Record<SynthesisMode, Readonly<SynthesisTemperature>>>;

export const synthesisGenerationDefaults: Readonly<
  Record<string, Readonly<Record<SynthesisMode, Readonly<SynthesisTemperature>>>>
> = Object.freeze({
  'gemini-3-flash': temperatureOne,
  default: synthesisModeDefaultTemperatures,
});

/** Always a fresh copy; an unknown mode gives an entry without temperature. */
export function resolveSynthesisGenerationParams(
  modelId: string,
  mode: string,
  overrides?: SynthesisGenerationParams | null,
): SynthesisTemperature {
  const found =
    own(own(overrides, modelId), mode) ??
    own(own(synthesisGenerationDefaults, modelId), mode) ??
    own(synthesisGenerationDefaults.default, mode) ??
    own(synthesisModeDefaultTemperatures, mode);
  return found ? { ...found } : {};
}

/** A session entry for a mode replaces the global one whole; global-only modes stay. */
export function mergeSynthesisGenerationParams(
  global?: SynthesisGenerationParams | null,
  session?: SynthesisGenerationParams | null,
): SynthesisGenerationParams {
  const result: SynthesisGenerationParams = {};
  const ids = new Set([...Object.keys(global ?? {}), ...Object.keys(session ?? {})]);
  for (const id of ids) {
    result[id] = { ...own(global, id), ...own(session, id) };
  }
  return result;
}

const fixedAtOne = new Set(['gemini-3-flash-preview', 'gpt-5.5', 'claude-opus-4-7', 'claude-opus-4-8']);

/** Temperature imposed by the provider in debates, if any. */
export function fixedTemperatureForModel(modelId: string | null | undefined): number | undefined {
  if (!modelId) return undefined;
  if (fixedAtOne.has(modelId)) return 1;
  if (modelId.startsWith('grok-')) return 0.7;
  if (modelId.startsWith('command') || modelId.startsWith('cohere-')) return 0.7;
  return undefined;
}

/** Temperature imposed by the provider for analyses, if any. */
export function synthesisFixedTemperature(modelId: string | null | undefined): number | undefined {
  const fixed = fixedTemperatureForModel(modelId);
  if (fixed !== undefined || !modelId) return fixed;
  if (modelId.startsWith('claude-') && ['opus-4', 'sonnet-4', 'haiku-4'].some((f) => modelId.includes(f))) return 1;
  return undefined;
}

export function maxTemperatureForModel(modelId: string | null | undefined): number {
  if (!modelId) return 2;
  if (modelId.startsWith('claude-')) return 1;
  if (['mistral-', 'mixtral-', 'magistral-'].some((p) => modelId.startsWith(p))) return 0.7;
  return 2;
}

export function clampTemperature<T extends number | null | undefined>(modelId: string | null | undefined, value: T): T {
  if (typeof value !== 'number' || !Number.isFinite(value)) return value;
  return Math.min(maxTemperatureForModel(modelId), Math.max(0, value)) as T;
}

/**
 * Reads a typed temperature. Text that holds no number (an emptied field included)
 * keeps the current value instead of storing NaN.
 */
export function temperatureFromInput(modelId: string | null | undefined, raw: string, current: number): number {
  const trimmed = raw.trim().replace(',', '.');
  if (trimmed === '') return current;
  const parsed = Number(trimmed);
  if (!Number.isFinite(parsed)) return current;
  return clampTemperature(modelId, parsed);
}

/** Temperature shown in an analysis temperature field, and whether the field is read-only. */
export function synthesisTemperatureForField(
  modelId: string,
  mode: SynthesisMode,
  global?: SynthesisGenerationParams | null,
  session?: SynthesisGenerationParams | null,
): { value: number; locked: boolean } {
  const fixed = synthesisFixedTemperature(modelId);
  if (fixed !== undefined) return { value: fixed, locked: true };
  const merged = resolveSynthesisGenerationParams(modelId, mode, mergeSynthesisGenerationParams(global, session));
  const value = merged.temperature ?? resolveSynthesisGenerationParams(modelId, mode, global).temperature ?? 0.5;
  return { value: clampTemperature(modelId, value), locked: false };
}
