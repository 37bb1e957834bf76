// Recognising a turn in which a model failed, and the one message shown for it.
import type { TranslateFn } from '@core/service/errors';
import type { Turn } from '@core/service/types';
import { outputsOf, stepsOf } from './turnMetrics';

export type ModelErrorClass = 'quota' | 'context_length' | 'missing_api_key' | 'invalid_api_key' | 'generic';

const messageKeys: Readonly<Record<ModelErrorClass, string>> = Object.freeze({
  quota: 'errors:quotaError',
  context_length: 'errors:contextLengthError',
  missing_api_key: 'errors:missingApiKeyAtRuntime',
  invalid_api_key: 'errors:invalidApiKeyError',
  generic: 'errors:partialModelError',
});

function hasError(error: unknown): boolean {
  return error !== null && error !== undefined && error !== '' && error !== false;
}

export function hasTurnErrors(turn: Turn | null | undefined): boolean {
  return stepsOf(turn).some((step) => outputsOf(step.output_payload).some((output) => hasError(output.error)));
}

export function getFailedModelIds(turn: Turn | null | undefined): string[] {
  const ids: string[] = [];
  for (const step of stepsOf(turn)) {
    for (const output of outputsOf(step.output_payload)) {
      if (
        hasError(output.error) &&
        typeof output.model_id === 'string' &&
        output.model_id &&
        !ids.includes(output.model_id)
      ) {
        ids.push(output.model_id);
      }
    }
  }
  return ids;
}

// "429" only as a number of its own: "context length is 14290" is no rate limit.
const QUOTA = /(?<!\d)429(?!\d)|rate.?limit/i;
const CONTEXT_LENGTH = /context.?length|maximum context|too many tokens|input too long/i;
const MISSING_KEY = /API_KEY not set/i;
// A key the provider refused: the user must mend the key, not retry the turn.
const REFUSED_KEY =
  /(?<!\d)401(?!\d)|unauthori[sz]ed|invalid[ _-]?api[ _-]?key|incorrect api key|api[ _-]?key[ _-](?:not[ _-]valid|invalid)|clé api .*refusée/i;

export function classifyModelError(text: string | null | undefined): ModelErrorClass {
  const value = typeof text === 'string' ? text : '';
  if (QUOTA.test(value)) return 'quota';
  if (CONTEXT_LENGTH.test(value)) return 'context_length';
  if (MISSING_KEY.test(value)) return 'missing_api_key';
  if (REFUSED_KEY.test(value)) return 'invalid_api_key';
  return 'generic';
}

export function modelErrorMessageKey(errorClass: unknown): string {
  return typeof errorClass === 'string' && Object.hasOwn(messageKeys, errorClass)
    ? messageKeys[errorClass as ModelErrorClass]
    : messageKeys.generic;
}

/** The error text of the first failed output, in the order of `getFailedModelIds`. */
function firstErrorText(turn: Turn): string {
  for (const step of stepsOf(turn)) {
    for (const output of outputsOf(step.output_payload)) {
      if (hasError(output.error) && typeof output.model_id === 'string' && output.model_id) return String(output.error);
    }
  }
  return '';
}

/** The message that replaces a turn in which a model failed; the turn itself is discarded. */
export function turnErrorMessage(turn: Turn, translate: TranslateFn): string {
  const key = modelErrorMessageKey(classifyModelError(firstErrorText(turn)));
  return translate(key, { models: getFailedModelIds(turn).join(', ') });
}
