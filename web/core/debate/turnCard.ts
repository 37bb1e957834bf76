// What a cross dialogue turn card shows, computed from the turn and the view's
// configuration. Pure functions; the card memoises their results per turn.
import type { StepMetrics, Turn } from '@core/service/types';
import { safeLogger } from './sessionUtils';
import { isDebateMode, type DebateMode } from './modes';
import { isSynthesisPseudoTurn } from './synthesisTurn';
import { substituteOf, type Substitute } from './substitute';
import { stepsOf } from './turnMetrics';

export interface TurnCardConfig {
  selectedModels: readonly string[];
  systemPrompts?: Readonly<Record<string, string>>;
  anonymizationEnabled?: boolean;
}

export interface ModelResponse {
  modelId: string;
  responseText: string;
  reasoning?: string;
  systemPrompt?: string;
  hasError: boolean;
  streaming: boolean;
  tokensIn?: number;
  tokensOut?: number;
  costEur?: number;
  /** the model that wrote the answer in place of the one asked */
  substitute?: Substitute;
  /** the provider stopped the answer at the output-token limit */
  cut?: boolean;
}

export interface PassInfo {
  performed: boolean;
  model?: string;
  tokensIn?: number;
  tokensOut?: number;
  cost?: number;
}

export interface ContextSummaryInfo extends PassInfo {
  summaryText?: string;
}

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const present = (v: unknown): boolean => v !== undefined && v !== null;
const nonBlank = (v: unknown): v is string => typeof v === 'string' && v.trim() !== '';

function responseOf(output: Record<string, unknown>, config: TurnCardConfig): ModelResponse {
  const modelId = String(output.model_id);
  const hasError = present(output.error) && output.error !== '' && output.error !== false;
  const text = output.response_text ?? output.text;
  const response: ModelResponse = {
    modelId,
    responseText: hasError ? '' : typeof text === 'string' ? text : present(text) ? String(text) : '',
    hasError,
    streaming: output.streaming === true,
  };
  if (nonBlank(output.reasoning)) response.reasoning = output.reasoning;
  const prompt = config.systemPrompts?.[modelId];
  if (typeof prompt === 'string') response.systemPrompt = prompt;
  if (isNum(output.tokens_in)) response.tokensIn = output.tokens_in;
  if (isNum(output.tokens_out)) response.tokensOut = output.tokens_out;
  if (isNum(output.cost_eur)) response.costEur = output.cost_eur;
  const substitute = hasError ? undefined : substituteOf(output);
  if (substitute) response.substitute = substitute;
  if (output.output_limit_reached === true && !hasError) response.cut = true;
  return response;
}

/** One response per model, in the order of the configuration's models. */
export function collectTurnResponses(turn: Turn, config: TurnCardConfig): ModelResponse[] {
  const found = new Map<string, ModelResponse>();
  const cycles = Array.isArray(turn?.cycles) ? turn.cycles : [];
  for (const cycle of cycles) {
    for (const step of Array.isArray(cycle?.steps) ? cycle.steps : []) {
      const payload = step?.output_payload;
      if (!payload) {
        safeLogger.warn('[TurnCard] Step without output_payload:', step);
        continue;
      }
      const outputs: unknown = payload.outputs;
      if (!Array.isArray(outputs)) {
        safeLogger.warn('[TurnCard] outputs is not an array:', outputs);
        continue;
      }
      for (const raw of outputs) {
        if (!raw || typeof raw !== 'object') continue;
        const output = raw as Record<string, unknown>;
        if (!present(output.model_id) || output.model_id === '') continue;
        const next = responseOf(output, config);
        if (present(output.error) && output.error !== '') {
          safeLogger.warn(
            `[TurnCard] Error for ${next.modelId}: ${String(output.error)}, isQuotaError: ${String(output.is_quota_error)}`,
          );
        }
        const existing = found.get(next.modelId);
        const replaces =
          !existing ||
          existing.streaming ||
          existing.responseText === '' ||
          (!next.streaming && !next.hasError && next.responseText !== '');
        if (replaces) found.set(next.modelId, next);
      }
    }
  }

  if (!isSynthesisPseudoTurn(turn)) {
    const missing = config.selectedModels.filter((id) => !found.has(id));
    if (missing.length > 0) {
      safeLogger.warn('[TurnCard] Expected models not found in responses:', missing);
      for (const modelId of missing) {
        const empty: ModelResponse = { modelId, responseText: '', hasError: true, streaming: false };
        const prompt = config.systemPrompts?.[modelId];
        if (typeof prompt === 'string') empty.systemPrompt = prompt;
        found.set(modelId, empty);
      }
    }
  }

  const list = [...found.values()];
  const rank = (id: string) => {
    const i = config.selectedModels.indexOf(id);
    return i < 0 ? Number.MAX_SAFE_INTEGER : i;
  };
  // Array.prototype.sort is stable: models outside the list keep their found order.
  return list.sort((a, b) => rank(a.modelId) - rank(b.modelId));
}

function metricsOf(turn: Turn): StepMetrics[] {
  return stepsOf(turn)
    .map((s) => s.output_payload?.metrics)
    .filter((m): m is StepMetrics => !!m && typeof m === 'object');
}

export function contextSummaryInfo(turn: Turn): ContextSummaryInfo {
  const info: ContextSummaryInfo = { performed: false };
  for (const step of stepsOf(turn)) {
    const payload = step.output_payload;
    const metrics = payload?.metrics;
    if (!metrics || metrics.context_summary_performed !== true) continue;
    info.performed = true;
    info.model = typeof metrics.context_summary_model === 'string' ? metrics.context_summary_model : undefined;
    if (info.summaryText === undefined) {
      const state = payload?.strategy_specific_state;
      const candidates = [
        metrics.context_summary,
        state?.cross_dialogue_adaptive?.global_summary,
        state?.cross_dialogue?.global_summary,
      ];
      const text = candidates.find(nonBlank);
      if (text !== undefined) info.summaryText = text.trim();
    }
    if (present(metrics.context_summary_tokens_in)) info.tokensIn = Number(metrics.context_summary_tokens_in);
    if (present(metrics.context_summary_tokens_out)) info.tokensOut = Number(metrics.context_summary_tokens_out);
    if (present(metrics.context_summary_cost)) info.cost = Number(metrics.context_summary_cost);
  }
  return info;
}

export function scoringOnlyInfo(turn: Turn): PassInfo {
  const info: PassInfo = { performed: false };
  for (const metrics of metricsOf(turn)) {
    if (metrics.scoring_only_performed !== true) continue;
    info.performed = true;
    info.model = typeof metrics.scoring_only_model === 'string' ? metrics.scoring_only_model : undefined;
    if (present(metrics.scoring_only_tokens_in)) info.tokensIn = Number(metrics.scoring_only_tokens_in);
    if (present(metrics.scoring_only_tokens_out)) info.tokensOut = Number(metrics.scoring_only_tokens_out);
    if (present(metrics.scoring_only_cost)) info.cost = Number(metrics.scoring_only_cost);
  }
  return info;
}

export function isAdaptiveTurn(turn: Turn): boolean {
  return (
    turn.strategy_id === 'cross_dialogue_adaptive' || turn.strategy_params?.strategy_id === 'cross_dialogue_adaptive'
  );
}

export function turnDebateMode(turn: Turn): string | undefined {
  const sp = turn.strategy_params;
  const fromParams = sp?.debate_mode ?? sp?.debateMode;
  if (typeof fromParams === 'string') return fromParams;
  const first = stepsOf(turn)[0];
  const fromMetadata = first?.output_payload?.metadata?.debate_mode;
  return typeof fromMetadata === 'string' ? fromMetadata : undefined;
}

const MODE_LABEL_PREFIX = 'strategies:crossDialogue.turnCard.modeLabels.';

/** The translation key of a mode's label, or the mode itself when it is none of the five. */
export function debateModeLabel(mode: string | undefined, translate: (key: string) => string): string {
  if (mode === undefined) return translate(`${MODE_LABEL_PREFIX}balanced`);
  const lower = mode.toLowerCase();
  return isDebateMode(lower) ? translate(`${MODE_LABEL_PREFIX}${lower as DebateMode}`) : mode;
}

/** The mode badge's text; none on the initial turn and on adaptive turns without a mode. */
export function turnModeBadge(
  turn: Turn,
  isInitialTurn: boolean,
  translate: (key: string) => string,
): string | undefined {
  if (isInitialTurn) return undefined;
  const adaptive = isAdaptiveTurn(turn);
  const modeWord = translate('strategies:crossDialogue.turnCard.mode');
  if (turn.strategy_params?.intervention_focus_only === true) {
    const focusKey = adaptive
      ? 'strategies:crossDialogueAdaptive.view.messages.focusToggleLabel'
      : 'strategies:crossDialogue.view.messages.focusToggleLabel';
    return `${modeWord} : ${translate(focusKey)}`;
  }
  if (adaptive) {
    const mode = turnDebateMode(turn);
    return mode === undefined ? undefined : `${modeWord} : ${debateModeLabel(mode, translate)}`;
  }
  return `${translate('strategies:crossDialogue.turnCard.tone')} : ${debateModeLabel('balanced', translate)}`;
}

export function turnNumber(turn: Turn, isInitialTurn: boolean, displayNumber?: number): number | undefined {
  if (isInitialTurn) return turn.turn_index;
  return displayNumber ?? turn.turn_index ?? 1;
}

/** The model a response answers: the next one in the list, cyclically. */
export function targetModel(modelId: string, selectedModels: readonly string[]): string | undefined {
  const i = selectedModels.indexOf(modelId);
  if (i < 0 || selectedModels.length < 2) return undefined;
  return selectedModels[(i + 1) % selectedModels.length];
}

export const SYSTEM_PROMPT_SHOWN_CHARS = 60;

export function cutSystemPrompt(prompt: string): string {
  return prompt.length > SYSTEM_PROMPT_SHOWN_CHARS ? `${prompt.slice(0, SYSTEM_PROMPT_SHOWN_CHARS)}...` : prompt;
}
