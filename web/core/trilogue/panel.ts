// The trilogue configuration panels' rules: slot editing, field bounds, the launch
// checks and the first request of each variant.
import type { ModelGenerationOverrides } from '@core/debate/generationParams';
import { normalizeDebateMode, type DebateMode } from '@core/debate/modes';
import type { ModelEntry } from '@core/models/catalogue';
import type { ApiKeyMap, RunRequest, StrategyParams } from '@core/service/types';

export type TrilogueVariantId = 'plain' | 'adaptive';

export const TRILOGUE_MODEL_COUNT = 3;

export interface FieldBounds {
  min: number;
  max: number;
  /** what an unreadable entry or 0 gives */
  fallback: number;
}

export interface TriloguePanelBounds {
  summaryTokens: FieldBounds;
  inputTokens: FieldBounds;
  outputTokens: FieldBounds;
}

export const triloguePanelBounds: Readonly<Record<TrilogueVariantId, TriloguePanelBounds>> = Object.freeze({
  plain: {
    summaryTokens: { min: 300, max: 2000, fallback: 800 },
    inputTokens: { min: 1, max: 20000, fallback: 3000 },
    outputTokens: { min: 1, max: 10000, fallback: 1000 },
  },
  adaptive: {
    summaryTokens: { min: 800, max: 4000, fallback: 1500 },
    inputTokens: { min: 1, max: 10000, fallback: 8000 },
    outputTokens: { min: 1, max: 10000, fallback: 1000 },
  },
});

/** A typed number field: unreadable or 0 gives the fallback, others are kept within the bounds. */
export function fieldFromInput(raw: string, bounds: FieldBounds): number {
  const parsed = Number.parseInt(raw, 10);
  const value = Number.isFinite(parsed) && parsed !== 0 ? parsed : bounds.fallback;
  return Math.min(bounds.max, Math.max(bounds.min, value));
}

/** Choosing or clearing a slot: the choices close up towards Model A. */
export function editSlot(
  slots: readonly (string | null | undefined)[],
  position: number,
  value: string | null,
): string[] {
  const next = [0, 1, 2].map((i) => (i === position ? value : (slots[i] ?? null)));
  return next.filter((id): id is string => typeof id === 'string' && id !== '');
}

export interface TriloguePanelForm {
  selectedModels: readonly string[];
  subject: string;
  maxInputTokens: number;
  maxOutputTokens: number;
  enableSummary: boolean;
  /** null: the settings' default summary model */
  summaryModelId: string | null;
  maxSummaryTokens: number;
  debateMode: DebateMode;
  adaptiveTemperature: boolean;
  generationParams: ModelGenerationOverrides;
}

export type LaunchCheck =
  | { key: 'strategies:crossTrilogue.view.errors.exactlyThreeModelsRequired' }
  | { key: 'strategies:crossTrilogueAdaptive.view.errors.exactlyThreeModelsRequired' }
  | { key: 'strategies:crossDialogue.view.errors.emptyInitialPrompt' }
  | { text: string };

/** The checks made before keys are collected; null when the launch may go on. */
export function checkTrilogueLaunch(
  variant: TrilogueVariantId,
  form: Pick<TriloguePanelForm, 'selectedModels' | 'subject'>,
  catalogue: readonly Pick<ModelEntry, 'id' | 'enabled'>[],
): LaunchCheck | null {
  if (form.selectedModels.length !== TRILOGUE_MODEL_COUNT) {
    return {
      key:
        variant === 'plain'
          ? 'strategies:crossTrilogue.view.errors.exactlyThreeModelsRequired'
          : 'strategies:crossTrilogueAdaptive.view.errors.exactlyThreeModelsRequired',
    };
  }
  if (!form.subject.trim()) return { key: 'strategies:crossDialogue.view.errors.emptyInitialPrompt' };
  if (variant === 'adaptive') {
    const problems: string[] = [];
    for (const id of form.selectedModels) {
      const entry = catalogue.find((m) => m.id === id);
      if (!entry) problems.push(`${id} (introuvable)`);
      else if (!entry.enabled) problems.push(`${id} (désactivé)`);
    }
    // Worded in French in every interface language.
    if (problems.length > 0)
      return {
        text: `Les modèles suivants ne sont pas disponibles : ${problems.join(', ')}. Vérifiez vos clés API et réessayez.`,
      };
  }
  return null;
}

/** The summary model a plain launch names: the chosen one, else the default, else none. */
export function launchSummaryModel(
  form: Pick<TriloguePanelForm, 'enableSummary' | 'summaryModelId'>,
  defaultSummaryModelId: string | null | undefined,
): string {
  if (!form.enableSummary) return '';
  return form.summaryModelId || defaultSummaryModelId || '';
}

export interface TrilogueRequestContext {
  sessionId: string;
  locale: string;
  useWebSearch: boolean;
  apiKeys: ApiKeyMap | null;
}

export function trilogueRequest(
  strategyId: 'cross_trilogue' | 'cross_trilogue_adaptive',
  ctx: TrilogueRequestContext,
  userMessage: string | null,
  maxCycles: number,
  params: StrategyParams,
  extra: Partial<Pick<RunRequest, 'orchestration_config' | 'strategy_specific_state'>> = {},
): RunRequest {
  return {
    session_id: ctx.sessionId,
    user_message: userMessage,
    strategy_id: strategyId,
    profile_id: null,
    strategy_params: params,
    max_cycles: maxCycles,
    local_budget_tokens: null,
    orchestration_config: extra.orchestration_config ?? null,
    target_message_id: null,
    api_keys: ctx.apiKeys,
    ...(extra.strategy_specific_state ? { strategy_specific_state: extra.strategy_specific_state } : {}),
    locale: ctx.locale || 'fr-FR',
    use_web_search: ctx.useWebSearch,
  };
}

/** The first request of a trilogue, as the panel of its variant builds it. */
export function buildTrilogueLaunchRequest(
  variant: TrilogueVariantId,
  form: TriloguePanelForm,
  ctx: TrilogueRequestContext,
  defaultSummaryModelId: string | null | undefined,
): RunRequest {
  const base: StrategyParams = {
    action: 'initial',
    selected_models: [...form.selectedModels],
    system_prompts: {},
    anonymize_in_synthesis: false,
    max_input_tokens_per_model: form.maxInputTokens,
    max_output_tokens_per_model: form.maxOutputTokens,
  };
  if (variant === 'plain') {
    return trilogueRequest('cross_trilogue', ctx, form.subject.trim(), 10, {
      ...base,
      enable_summary: form.enableSummary,
      summary_model_id: launchSummaryModel(form, defaultSummaryModelId),
      summary_every_n_turns: form.enableSummary ? 2 : 0,
      max_summary_tokens: form.maxSummaryTokens,
    });
  }
  // The panel's debate mode and summary settings are offered, so they are sent:
  // the first turn uses them and the view reads them back from it.
  const params: StrategyParams = {
    ...base,
    debate_mode: normalizeDebateMode(form.debateMode),
    enable_summary: form.enableSummary,
    summary_model_id: launchSummaryModel(form, defaultSummaryModelId),
    max_summary_tokens: form.maxSummaryTokens,
  };
  if (form.adaptiveTemperature && Object.keys(form.generationParams).length > 0) {
    params.model_generation_params = form.generationParams as StrategyParams['model_generation_params'];
  }
  return trilogueRequest('cross_trilogue_adaptive', ctx, form.subject.trim(), 1, params);
}

/** A generation table cell: a decimal number; empty, 0 or an unreadable entry leaves the field unset. */
export function decimalOrUnset(raw: string): number | undefined {
  if (raw.trim() === '') return undefined;
  const value = Number(raw.trim().replace(',', '.'));
  return Number.isFinite(value) && value !== 0 ? value : undefined;
}
