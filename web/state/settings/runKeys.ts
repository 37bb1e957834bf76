// Keys for one run request, and the start-up load of keys into memory.
import {
  inferProviderFromModelId,
  isKeyedProviderId,
  keyedProviderIds,
  providerShortLabel,
  type ModelEntry,
} from '@core/models/catalogue';
import { legacyCopyRefused, loadApiKey, loadApiKeys, pendingLegacySettingsKeys } from '@core/models/keyStorage';
import { useSettingsStore } from './settingsStore';
import { isDesktopShell } from '@core/native';

export interface RunKeyRequest {
  modelIds: readonly string[];
  models: readonly ModelEntry[];
  summaryModelId?: string | null;
  /** Only false turns the summary off. */
  enableSummary?: boolean;
  synthesisModelId?: string | null;
}

export interface RunKeyResult {
  apiKeys: Record<string, string>;
  missingLabels: string[];
}

/**
 * Puts keys read from the credential store into memory, except where the key in
 * memory changed while they were read: the user typed it, and what they typed wins.
 */
function takeStoredKeys(read: Record<string, string>, before: Partial<Record<string, string>>): void {
  useSettingsStore.setState((s) => {
    const apiKeys = { ...s.apiKeys };
    for (const [provider, key] of Object.entries(read))
      if (s.apiKeys[provider] === before[provider]) apiKeys[provider] = key;
    return { apiKeys };
  });
}

/** Keys of every keyed provider, from memory or, when missing there, from storage. */
export async function loadAllApiKeys(): Promise<Record<string, string>> {
  const before = useSettingsStore.getState().apiKeys;
  const keys: Record<string, string> = {};
  const loaded: Record<string, string> = {};
  for (const provider of keyedProviderIds) {
    const inMemory = useSettingsStore.getState().getApiKey(provider);
    if (inMemory) {
      keys[provider] = inMemory;
      continue;
    }
    const stored = await loadApiKey(provider);
    if (stored) {
      keys[provider] = stored;
      loaded[provider] = stored;
    }
  }
  if (Object.keys(loaded).length > 0) takeStoredKeys(loaded, before);
  return keys;
}

export async function collectRunApiKeys(request: RunKeyRequest): Promise<RunKeyResult> {
  const keys = await loadAllApiKeys();
  const extraProviders: string[] = [];
  if (request.enableSummary !== false && request.summaryModelId) {
    // The catalogue knows providers whose ids carry no prefix; the prefix is the fallback.
    const entry = request.models.find((m) => m.id === request.summaryModelId);
    const provider =
      entry && entry.provider !== 'ollama'
        ? entry.provider
        : entry
          ? undefined
          : inferProviderFromModelId(request.summaryModelId);
    if (provider) extraProviders.push(provider);
  }
  if (request.synthesisModelId) {
    const entry = request.models.find((m) => m.id === request.synthesisModelId);
    const provider =
      entry && entry.provider !== 'ollama' ? entry.provider : inferProviderFromModelId(request.synthesisModelId);
    if (provider) extraProviders.push(provider);
  }
  const labels: string[] = [];
  for (const id of request.modelIds) {
    const entry = request.models.find((m) => m.id === id);
    if (!entry || entry.provider === 'ollama') continue;
    if (!keys[entry.provider]) labels.push(providerShortLabel(entry.provider));
  }
  for (const provider of extraProviders) {
    if (!keys[provider]) labels.push(providerShortLabel(provider));
  }
  return { apiKeys: keys, missingLabels: [...new Set(labels)] };
}

export function apiKeysOrNull(keys: Record<string, string>): Record<string, string> | null {
  return Object.keys(keys).length > 0 ? keys : null;
}

/** Fills the in-memory key map from the credential store (and moves legacy copies there). */
export async function hydrateApiKeys(): Promise<void> {
  const before = useSettingsStore.getState().apiKeys;
  try {
    const found = await loadApiKeys(keyedProviderIds);
    const entries = Object.entries(found);
    takeStoredKeys(found, before);
    console.info(`[ApiKeyHydration] ${entries.length} key(s) loaded from secure storage.`);
    // Keys that the credential store refused to take from an earlier version stay usable for
    // this run, and the user is told they are not stored.
    const inShell = isDesktopShell();
    const notStored = inShell ? entries.filter(([provider]) => legacyCopyRefused(provider)).map(([p]) => p) : [];
    for (const [provider, key] of Object.entries(pendingLegacySettingsKeys() ?? {})) {
      if (found[provider] || !isKeyedProviderId(provider)) continue;
      takeStoredKeys({ [provider]: key }, before);
      if (inShell) notStored.push(provider);
    }
    if (notStored.length > 0) {
      useSettingsStore.setState((s) => ({
        apiKeyStorageFailed: { ...s.apiKeyStorageFailed, ...Object.fromEntries(notStored.map((p) => [p, true])) },
      }));
    }
    if (entries.length === 0 && inShell) {
      console.warn(
        '[ApiKeyHydration] No API keys in desktop app. Enter your keys in Settings (dev mode backend/.env is not used).',
      );
    }
  } catch (error) {
    console.warn('[ApiKeyHydration] Error while loading keys:', error);
  }
}
