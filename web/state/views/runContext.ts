// What the session views' run requests share: the context every request carries,
// and their console log.
import type { RequestContext } from '@core/debate/crossDialogue';
import { truncateResponseTextsForLogging } from '@core/service/logging';
import type { RunRequest } from '@core/service/types';
import { apiKeysOrNull } from '@state/settings/runKeys';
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
