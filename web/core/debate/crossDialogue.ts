// The two cross dialogue screens share this logic: pre-checks, the request of each
// action, the provisional streamed turn and the strategy state. Pure functions.
import { providerShortLabel, providerShortLabels, type ModelEntry } from '@core/models/catalogue';
import type {
  ApiKeyMap,
  OrchestratorResult,
  RunRequest,
  StrategyId,
  StrategyParams,
  StrategySpecificState,
  Turn,
} from '@core/service/types';
import {
  mergeSynthesisGenerationParams,
  type ModelGenerationOverrides,
  type SynthesisGenerationParams,
} from './generationParams';
import { buildModelAliasMap, type ModelAliasMap } from './modelAliases';
import { normalizeDebateMode, type DebateMode, type SynthesisMode } from './modes';
import { isSynthesisPseudoTurn } from './synthesisTurn';
import { stepsOf } from './turnMetrics';

export type CrossVariantId = 'adaptive' | 'plain';

/** What tells the two screens apart where they share code. */
export interface CrossVariant {
  id: CrossVariantId;
  strategyId: Extract<StrategyId, 'cross_dialogue' | 'cross_dialogue_adaptive'>;
  tag: string;
  /** translation prefix of the screen's own texts */
  keys: string;
  iconUrl: string;
  /** field defaults of the form */
  firstInputTokens: number;
  firstOutputTokens: number;
  firstContinueInput: number;
  firstContinueOutput: number;
  newSessionInput: number;
  newSessionOutput: number;
  newSessionContinueInput: number;
  newSessionContinueOutput: number;
  clearingInput: number;
  clearingOutput: number;
  clearingContinueInput: number;
  clearingContinueOutput: number;
  summaryTokens: number;
  /** fallback of an unreadable or 0 input token field */
  inputFallback: number;
}

export const adaptiveVariant: CrossVariant = Object.freeze({
  id: 'adaptive',
  strategyId: 'cross_dialogue_adaptive',
  tag: '[CrossDialogueAdaptiveView]',
  keys: 'strategies:crossDialogueAdaptive.view',
  iconUrl: '/adaptive_cross_dialogue.svg',
  firstInputTokens: 8000,
  firstOutputTokens: 1000,
  firstContinueInput: 3000,
  firstContinueOutput: 1000,
  newSessionInput: 3000,
  newSessionOutput: 1000,
  newSessionContinueInput: 3000,
  newSessionContinueOutput: 1000,
  clearingInput: 3000,
  clearingOutput: 1000,
  clearingContinueInput: 3000,
  clearingContinueOutput: 1000,
  summaryTokens: 1500,
  inputFallback: 3000,
});

export const plainVariant: CrossVariant = Object.freeze({
  id: 'plain',
  strategyId: 'cross_dialogue',
  tag: '[CrossDialogueView]',
  keys: 'strategies:crossDialogue.view',
  iconUrl: '/cross_dialogue.svg',
  firstInputTokens: 8000,
  firstOutputTokens: 1000,
  firstContinueInput: 2000,
  firstContinueOutput: 1000,
  newSessionInput: 2000,
  newSessionOutput: 1500,
  newSessionContinueInput: 2000,
  newSessionContinueOutput: 2000,
  clearingInput: 2000,
  clearingOutput: 1000,
  clearingContinueInput: 2000,
  clearingContinueOutput: 1000,
  summaryTokens: 800,
  inputFallback: 2000,
});

/** The form of a cross dialogue screen: what the user set up for the next request. */
export interface CrossForm {
  selectedModels: string[];
  systemPrompts: Record<string, string>;
  maxInputTokens: number;
  maxOutputTokens: number;
  continueMaxInput: number;
  continueMaxOutput: number;
  subject: string;
  summaryModelId: string | null;
  enableSummary: boolean;
  maxSummaryTokens: number;
  debateMode: DebateMode;
  adaptiveTemperature: boolean;
  generationOverrides: ModelGenerationOverrides;
  routerAutoAdjust: boolean;
  anonymization: boolean;
  analysisModelId: string | null;
  analysisMode: SynthesisMode;
  sessionSynthesisParams: SynthesisGenerationParams;
  intervention: string;
  focusOnly: boolean;
}

/** The stored configuration that a launch writes (the view store's `ViewConfig`). */
export interface CrossConfig {
  selectedModels: string[];
  systemPrompts: Record<string, string>;
  maxInputTokensPerModel: number;
  maxOutputTokensPerModel: number;
  initialPrompt: string;
  summaryModelId: string | null;
  enableSummary: boolean;
  maxSummaryTokens: number;
  debateMode: DebateMode;
  anonymizationEnabled: boolean;
  synthesisAnonymizationEnabled: boolean;
  modelGenerationParams?: ModelGenerationOverrides;
}

// ---------------------------------------------------------------- field bounds

export const TOKEN_LIMIT_MIN = 1;
export const TOKEN_LIMIT_MAX = 10_000;
export const SUMMARY_TOKENS_MIN = 300;
export const SUMMARY_TOKENS_MAX = 2000;
export const SUMMARY_TOKENS_FALLBACK = 800;
export const ANALYSIS_MAX_TOKENS = 4000;
export const CONTINUE_TIMEOUT_MS = 300_000;

/** Keeps a token limit within the field's bounds; the service is never sent more. */
export function clampTokenLimit(value: number): number {
  if (!Number.isFinite(value)) return TOKEN_LIMIT_MIN;
  return Math.min(TOKEN_LIMIT_MAX, Math.max(TOKEN_LIMIT_MIN, Math.trunc(value)));
}

/** A typed token limit: unreadable or 0 gives the fallback; the result is within the bounds. */
export function tokenLimitFromInput(raw: string, fallback: number): number {
  const parsed = Number.parseInt(raw, 10);
  return clampTokenLimit(Number.isFinite(parsed) && parsed !== 0 ? parsed : fallback);
}

export function summaryTokensFromInput(raw: string): number {
  const parsed = Number.parseInt(raw, 10);
  const value = Number.isFinite(parsed) && parsed !== 0 ? parsed : SUMMARY_TOKENS_FALLBACK;
  return Math.min(SUMMARY_TOKENS_MAX, Math.max(SUMMARY_TOKENS_MIN, value));
}

/**
 * A typed cell of the temperature table. An empty field removes the override
 * (undefined); 0 is a temperature like any other.
 */
export function temperatureCellFromInput(raw: string, min: number, max: number): number | undefined {
  const trimmed = raw.trim().replace(',', '.');
  if (trimmed === '') return undefined;
  const parsed = Number(trimmed);
  if (!Number.isFinite(parsed)) return undefined;
  return Math.min(max, Math.max(min, parsed));
}

/**
 * The user's saved model list after the two slots were chosen: the pair first,
 * the models the user keeps for wider debates after it.
 */
export function withPairFirst(saved: readonly string[], pair: readonly string[]): string[] {
  return [...pair, ...saved.slice(2).filter((id) => !pair.includes(id))];
}

// ---------------------------------------------------------------- pre-checks

export type LaunchRefusal =
  | { key: 'strategies:crossDialogue.view.errors.emptyInitialPrompt' }
  | { key: 'strategies:crossDialogue.view.errors.minTwoModelsRequired' }
  | { key: 'strategies:crossDialogue.view.errors.modelsNotAvailable'; models: string };

/** The launch's checks before anything is stored or sent; null when it may go on. */
export function checkLaunch(
  subject: string,
  selectedModels: readonly string[],
  catalogue: readonly Pick<ModelEntry, 'id' | 'enabled'>[],
): LaunchRefusal | null {
  if (!subject.trim()) return { key: 'strategies:crossDialogue.view.errors.emptyInitialPrompt' };
  if (selectedModels.length < 2) return { key: 'strategies:crossDialogue.view.errors.minTwoModelsRequired' };
  const problems: string[] = [];
  for (const id of selectedModels) {
    const entry = catalogue.find((m) => m.id === id);
    if (!entry) problems.push(`${id} (introuvable)`);
    else if (!entry.enabled) problems.push(`${id} (désactivé)`);
  }
  if (problems.length > 0)
    return { key: 'strategies:crossDialogue.view.errors.modelsNotAvailable', models: problems.join(', ') };
  return null;
}

/** The plain screen words the unavailable-models refusal in French in every language. */
export function plainModelsNotAvailableText(models: string): string {
  return `Les modèles suivants ne sont pas disponibles : ${models}. Vérifiez vos clés API et réessayez.`;
}

// ---------------------------------------------------------------- requests

/** What every request of a screen carries besides its strategy parameters. */
export interface RequestContext {
  sessionId: string;
  locale: string;
  useWebSearch: boolean;
  apiKeys: ApiKeyMap | null;
}

/** The fallbacks a request reads outside the form. */
export interface RequestFallbacks {
  /** the settings' default summary model */
  defaultSummaryModelId?: string | null;
  /** the view store's summary model and switch */
  storeSummaryModelId?: string | null;
  storeEnableSummary?: boolean | null;
}

function baseRequest(
  variant: CrossVariant,
  ctx: RequestContext,
  userMessage: string | null,
  maxCycles: number,
  orchestrationConfig: RunRequest['orchestration_config'],
  strategyParams: StrategyParams,
  strategyState: StrategySpecificState | null | undefined,
): RunRequest {
  return {
    session_id: ctx.sessionId,
    user_message: userMessage,
    strategy_id: variant.strategyId,
    profile_id: null,
    strategy_params: strategyParams,
    max_cycles: maxCycles,
    local_budget_tokens: null,
    orchestration_config: orchestrationConfig,
    target_message_id: null,
    api_keys: ctx.apiKeys,
    ...(variant.id === 'adaptive' && strategyState ? { strategy_specific_state: strategyState } : {}),
    locale: ctx.locale || 'fr-FR',
    use_web_search: ctx.useWebSearch,
  };
}

function nonEmpty<T extends object>(value: T | null | undefined): value is T {
  return !!value && Object.keys(value).length > 0;
}

function adaptiveParams(variant: CrossVariant, form: CrossForm, params: StrategyParams): void {
  if (variant.id !== 'adaptive') return;
  if (form.adaptiveTemperature && nonEmpty(form.generationOverrides)) {
    params.model_generation_params = form.generationOverrides as StrategyParams['model_generation_params'];
  }
  params.router_auto_adjust_enabled = form.routerAutoAdjust;
}

function debateModeOf(variant: CrossVariant, form: CrossForm): DebateMode {
  return variant.id === 'adaptive' ? normalizeDebateMode(form.debateMode) : 'balanced';
}

/** The alias map a continue or an analysis uses: from the stored models, with anonymisation and two models. */
export function sessionAliasMap(config: CrossConfig | null, form: CrossForm): ModelAliasMap {
  const anonymised = config?.anonymizationEnabled ?? form.anonymization;
  const models = config?.selectedModels ?? [];
  return anonymised && models.length >= 2 ? buildModelAliasMap(models) : {};
}

export function buildLaunchRequest(
  variant: CrossVariant,
  form: CrossForm,
  ctx: RequestContext,
  fallbacks: RequestFallbacks = {},
): RunRequest {
  const aliases = form.anonymization ? buildModelAliasMap(form.selectedModels) : {};
  const params: StrategyParams = {
    action: 'initial',
    selected_models: [...form.selectedModels],
    system_prompts: { ...form.systemPrompts },
    max_input_tokens_per_model: clampTokenLimit(form.maxInputTokens),
    max_output_tokens_per_model: clampTokenLimit(form.maxOutputTokens),
    summary_model_id: form.summaryModelId || fallbacks.defaultSummaryModelId || '',
    enable_summary: form.enableSummary,
    max_summary_tokens: form.maxSummaryTokens,
    debate_mode: debateModeOf(variant, form),
  };
  adaptiveParams(variant, form, params);
  if (form.anonymization) params.model_aliases = aliases;
  params.anonymize_in_synthesis = nonEmpty(aliases);
  return baseRequest(
    variant,
    ctx,
    form.subject.trim(),
    10,
    form.anonymization ? { inter_model_anonymization: 'on' } : null,
    params,
    undefined,
  );
}

/** The continue's summary model: the form's, the settings' default, the store's, else none. */
export function continueSummaryModel(form: CrossForm, fallbacks: RequestFallbacks): string {
  return form.summaryModelId || fallbacks.defaultSummaryModelId || fallbacks.storeSummaryModelId || '';
}

export function continueEnableSummary(form: CrossForm, fallbacks: RequestFallbacks): boolean {
  return form.enableSummary ?? fallbacks.storeEnableSummary ?? true;
}

export function continueSummaryTokens(variant: CrossVariant, form: CrossForm, config: CrossConfig | null): number {
  return form.maxSummaryTokens || config?.maxSummaryTokens || variant.summaryTokens;
}

export function buildContinueRequest(
  variant: CrossVariant,
  form: CrossForm,
  config: CrossConfig | null,
  ctx: RequestContext,
  strategyState: StrategySpecificState | null,
  fallbacks: RequestFallbacks = {},
): RunRequest {
  const anonymised = config?.anonymizationEnabled ?? form.anonymization;
  const aliases = sessionAliasMap(config, form);
  const params: StrategyParams = {
    action: 'continue',
    max_input_tokens_per_model: clampTokenLimit(form.continueMaxInput),
    max_output_tokens_per_model: clampTokenLimit(form.continueMaxOutput),
    summary_model_id: continueSummaryModel(form, fallbacks),
    enable_summary: continueEnableSummary(form, fallbacks),
    max_summary_tokens: continueSummaryTokens(variant, form, config),
    debate_mode: debateModeOf(variant, form),
  };
  adaptiveParams(variant, form, params);
  if (nonEmpty(aliases)) params.model_aliases = aliases;
  params.anonymize_in_synthesis = nonEmpty(aliases);
  const intervention = form.intervention.trim();
  if (intervention) {
    params.user_intervention = intervention;
    if (form.focusOnly) params.intervention_focus_only = true;
  }
  return baseRequest(
    variant,
    ctx,
    null,
    10,
    anonymised ? { inter_model_anonymization: 'on' } : null,
    params,
    strategyState,
  );
}

export function buildAnalysisRequest(
  variant: CrossVariant,
  form: CrossForm,
  config: CrossConfig | null,
  ctx: RequestContext,
  strategyState: StrategySpecificState | null,
  globalSynthesisParams: SynthesisGenerationParams | null | undefined,
): RunRequest {
  const aliases = sessionAliasMap(config, form);
  const params: StrategyParams = {
    action: 'generate_synthesis',
    anonymize_in_synthesis: nonEmpty(aliases),
    synthesis_model_id: form.analysisModelId ?? '',
    synthesis_mode: form.analysisMode,
    max_synthesis_tokens: ANALYSIS_MAX_TOKENS,
  };
  const merged = mergeSynthesisGenerationParams(globalSynthesisParams, form.sessionSynthesisParams);
  if (nonEmpty(merged)) params.synthesis_generation_params = merged as StrategyParams['synthesis_generation_params'];
  return baseRequest(variant, ctx, null, 1, null, params, strategyState);
}

/** The configuration a launch stores. */
export function configFromForm(variant: CrossVariant, form: CrossForm): CrossConfig {
  const config: CrossConfig = {
    selectedModels: [...form.selectedModels],
    systemPrompts: { ...form.systemPrompts },
    maxInputTokensPerModel: clampTokenLimit(form.maxInputTokens),
    maxOutputTokensPerModel: clampTokenLimit(form.maxOutputTokens),
    initialPrompt: form.subject.trim(),
    summaryModelId: form.summaryModelId,
    enableSummary: form.enableSummary,
    maxSummaryTokens: form.maxSummaryTokens,
    debateMode: debateModeOf(variant, form),
    anonymizationEnabled: form.anonymization,
    synthesisAnonymizationEnabled: form.anonymization && form.selectedModels.length >= 2,
  };
  return config;
}

// ---------------------------------------------------------------- stream results

function nonEmptyState(value: unknown): StrategySpecificState | undefined {
  return value && typeof value === 'object' && !Array.isArray(value) && Object.keys(value).length > 0
    ? (value as StrategySpecificState)
    : undefined;
}

/** The strategy state a result carries: its own, else the first one in the turn's steps. */
export function strategyStateOfResult(
  result: OrchestratorResult | null | undefined,
): StrategySpecificState | undefined {
  const own = nonEmptyState(result?.output_payload?.strategy_specific_state);
  if (own) return own;
  for (const step of stepsOf(result?.turn)) {
    const found = nonEmptyState(step.output_payload?.strategy_specific_state);
    if (found) return found;
  }
  return undefined;
}

/** The last strategy state found in the turns' steps, searching from the last turn back. */
export function lastStrategyStateInTurns(turns: readonly Turn[]): StrategySpecificState | undefined {
  for (let i = turns.length - 1; i >= 0; i -= 1) {
    const steps = stepsOf(turns[i]);
    for (let j = steps.length - 1; j >= 0; j -= 1) {
      const found = nonEmptyState(steps[j].output_payload?.strategy_specific_state);
      if (found) return found;
    }
  }
  return undefined;
}

// ---------------------------------------------------------------- turn lists

/** For each listed entry, the debate turns and analyses listed before it. */
export function entriesBefore(entries: readonly Turn[]): Array<{ debate: number; analyses: number }> {
  let debate = 0;
  let analyses = 0;
  return entries.map((entry) => {
    const before = { debate, analyses };
    if (isSynthesisPseudoTurn(entry)) analyses += 1;
    else debate += 1;
    return before;
  });
}

/** Rebuilds the plain screen's configuration from a listed entry's first cycle. */
export function configFromFirstEntry(entry: Turn | undefined): CrossConfig | null {
  if (!entry?.user_message) return null;
  const steps = entry.cycles?.[0]?.steps ?? [];
  const models: string[] = [];
  const prompts: Record<string, string> = {};
  for (const step of steps) {
    const first = Array.isArray(step.model_ids) ? step.model_ids[0] : undefined;
    const outputs = step.output_payload?.outputs;
    const output = Array.isArray(outputs) ? outputs[0] : outputs;
    const model = first ?? output?.model_id;
    if (!model) continue;
    models.push(model);
    const prompt = step.input_payload?.prompt_frame?.system_prompt;
    if (typeof prompt === 'string') prompts[model] = prompt;
  }
  if (models.length < 2) return null;
  return {
    selectedModels: models,
    systemPrompts: prompts,
    maxInputTokensPerModel: 8000,
    maxOutputTokensPerModel: 1000,
    initialPrompt: entry.user_message,
    summaryModelId: null,
    enableSummary: true,
    maxSummaryTokens: 800,
    debateMode: 'balanced',
    anonymizationEnabled: false,
    synthesisAnonymizationEnabled: false,
  };
}

// ---------------------------------------------------------------- model list sync

/**
 * The text of the sync result dialog: per provider of the new list, "<Provider>: <n> <available>"
 * with the new and unavailable counts when not zero, joined by " • "; "" when nothing is listed.
 */
export type ModelSyncWord = 'available' | 'new' | 'unavailable';

/** A provider as it writes its own name ("OpenAI", "xAI"); an unknown one capitalised. */
function ownProviderName(provider: string): string {
  return Object.hasOwn(providerShortLabels, provider)
    ? providerShortLabel(provider)
    : `${provider.charAt(0).toUpperCase()}${provider.slice(1)}`;
}

/**
 * One line per provider of the synced list: "<Provider>: <n> available, <n> new, <n> unavailable",
 * the provider by its own name ("OpenAI", "xAI"), each count with its word in the right number.
 */
export function modelSyncSummary(
  before: readonly Pick<ModelEntry, 'id' | 'enabled'>[],
  after: readonly Pick<ModelEntry, 'id' | 'enabled' | 'provider'>[],
  word: (kind: ModelSyncWord, count: number) => string,
  { colon = ': ', providerName = ownProviderName }: { colon?: string; providerName?: (id: string) => string } = {},
): string {
  const known = new Set(before.map((m) => m.id));
  const counts = new Map<string, { available: number; fresh: number; unavailable: number }>();
  for (const model of after) {
    const entry = counts.get(model.provider) ?? { available: 0, fresh: 0, unavailable: 0 };
    if (model.enabled) {
      entry.available += 1;
      if (!known.has(model.id)) entry.fresh += 1;
    } else {
      entry.unavailable += 1;
    }
    counts.set(model.provider, entry);
  }
  const lines: string[] = [];
  for (const [provider, c] of counts) {
    if (c.available + c.unavailable === 0) continue;
    let line = `${providerName(provider)}${colon}${c.available} ${word('available', c.available)}`;
    if (c.fresh) line += `, ${c.fresh} ${word('new', c.fresh)}`;
    if (c.unavailable) line += `, ${c.unavailable} ${word('unavailable', c.unavailable)}`;
    lines.push(line);
  }
  return lines.join(' • ');
}

/** The two model slots of the cross configuration as shown; null is an empty slot. */
export type CrossSlots = [string | null, string | null];

/** The slots shown for a selection: its models in order, its one model in slot B when it was chosen there. */
export function crossSlotsShown(selection: readonly string[], loneInB: boolean): CrossSlots {
  if (selection.length === 1 && loneInB) return [null, selection[0]];
  return [selection[0] ?? null, selection[1] ?? null];
}

/**
 * Choosing a model in a slot ('' empties it): the slots as shown afterwards, where a choice stays in
 * the slot it was made in, and the selection they make (slot order, no empty slot).
 */
export function chooseCrossSlot(
  shown: CrossSlots,
  position: 0 | 1,
  modelId: string,
): { shown: CrossSlots; selection: string[] } {
  const next: CrossSlots = [...shown];
  next[position] = modelId || null;
  return { shown: next, selection: next.filter((id): id is string => id !== null) };
}
