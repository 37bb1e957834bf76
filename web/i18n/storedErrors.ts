// Error texts kept in stored sessions, made readable in the interface language.
import { isNormalizedError, type OrchestrationErrorCode, type TranslateFn } from '@core/service/errors';
import { bundled } from 'virtual:interface-texts';

const orchestrationErrorKeys: Record<OrchestrationErrorCode, string> = {
  ORCHESTRATOR_NO_RESULT: 'orchestratorNoResult',
  UNKNOWN_ORCHESTRATION: 'unknownOrchestration',
  NO_STRATEGY_SELECTED: 'noStrategySelected',
  EMPTY_PROMPT_FOR_STRATEGY: 'emptyPromptForStrategy',
  SESSION_RESTORE_FAILED: 'sessionRestoreFailed',
  LOCAL_STORAGE_QUOTA_EXCEEDED: 'localStorageQuotaExceeded',
};

// Earlier versions stored the French message instead of the code.
const storedTextToKey = new Map<string, string>();
for (const [code, key] of Object.entries(orchestrationErrorKeys)) {
  storedTextToKey.set(code, key);
  const french = (bundled['fr-FR']?.errors as Record<string, unknown> | undefined)?.[key];
  if (typeof french === 'string' && french) storedTextToKey.set(french, key);
}

export function translateStoredErrorMessage(
  text: string | null | undefined,
  translate: TranslateFn,
  params?: Record<string, unknown>,
): string {
  if (!text) return '';
  const key = storedTextToKey.get(text) ?? storedTextToKey.get(text.trim());
  return key ? translate(`errors:${key}`, params) : text;
}

/**
 * A stored error text made readable: the text form of a `NormalizedError`
 * becomes its errors template; anything else goes through
 * `translateStoredErrorMessage`.
 */
export function describeStoredError(
  text: string | null | undefined,
  translate: TranslateFn,
  params?: Record<string, unknown>,
): string {
  if (!text) return '';
  if (text.startsWith('{')) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (isNormalizedError(parsed)) {
        return translate(`errors:${parsed.code.slice('errors.'.length)}`, {
          context: parsed.context,
          message: parsed.rawMessage,
          ...parsed.params,
          ...params,
        });
      }
    } catch {
      // not JSON: an ordinary stored text
    }
  }
  return translateStoredErrorMessage(text, translate, params);
}
