// What the session views' run requests share: the keys they gather, the context
// every request carries, and their console log.
import type { RequestContext } from '@core/debate/crossDialogue';
import { truncateResponseTextsForLogging } from '@core/service/logging';
import type { RunRequest } from '@core/service/types';
import { apiKeysOrNull, type collectRunApiKeys } from '@state/settings/runKeys';
import type { SettingsState } from '@state/settings/settingsStore';

export interface RunContextSource {
  locale: () => string;
  settings: () => Pick<SettingsState, 'useWebSearchForSession'>;
}

export function runContext(
  sessionId: string,
  source: RunContextSource,
  apiKeys: Record<string, string>,
): RequestContext {
  return {
    sessionId,
    locale: source.locale() || 'fr-FR',
    useWebSearch: source.settings().useWebSearchForSession,
    apiKeys: apiKeysOrNull(apiKeys),
  };
}

/** Logs a run request without its keys: they never reach the console. */
export function logRunRequest(tag: string, label: string, request: RunRequest): void {
  const { api_keys: _keys, ...rest } = request;
  console.log(`${tag} ${label}`, truncateResponseTextsForLogging(rest));
}

export interface RunKeysSource {
  collectKeys: typeof collectRunApiKeys;
  settings: () => Pick<SettingsState, 'models'>;
}

/** The keys a run needs: its models', the summary model's when summaries are on, the analysis model's. */
export function collectSessionKeys(
  source: RunKeysSource,
  models: readonly string[],
  summaryModelId: string | null,
  enableSummary: boolean,
  synthesisModelId?: string | null,
) {
  return source.collectKeys({
    modelIds: models,
    models: source.settings().models,
    summaryModelId,
    enableSummary,
    synthesisModelId,
  });
}
