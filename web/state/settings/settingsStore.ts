// The user's model settings, persisted without provider keys.
import { create } from 'zustand';
import { persist, type PersistStorage, type StorageValue } from 'zustand/middleware';
import { isKeyedProviderId, keyedProviderIds, modelCatalogue, type ModelEntry } from '@core/models/catalogue';
import { DEFAULT_SYNTHESIS_MODE, type SynthesisMode } from '@core/debate/modes';
import type { SynthesisGenerationParams } from '@core/debate/generationParams';
import {
  clearApiKey,
  forgetLegacyKey,
  migrateLegacySettingsKeys,
  pendingLegacySettingsKeys,
  saveApiKey,
} from '@core/models/keyStorage';
import {
  mergeProviderLists,
  normaliseMergedSettings,
  pickDefaultSummaryModel,
  type ProviderListOutcome,
} from '@core/models/modelSync';
import {
  isLocalBackendReachable,
  LocalBackendUnreachableError,
  isLocalBackendUnreachableError,
} from '@core/service/address';
import { isAbortError, isNormalizedError } from '@core/service/errors';
import { providerModelFetchers } from '@core/service/providerModels';
import type { KeyedProviderId } from '@core/models/catalogue';

export const SETTINGS_STORAGE_KEY = 'quillastro-settings-storage';
export const SETTINGS_STORE_VERSION = 0;
export const SYNC_SAFETY_TIMEOUT_MS = 120_000;

export interface ApiKeyValidation {
  isValid: boolean;
  validatedAt: string;
}

export interface SettingsState {
  models: ModelEntry[];
  selectedOrchestrationModels: string[];
  defaultSynthesisModelId: string | null;
  defaultSynthesisModeId: SynthesisMode;
  defaultSummaryModelId: string | null;
  useWebSearchForSession: boolean;
  interventionInputOpen: boolean;
  sessionInfoLineOpen: boolean;
  synthesisGenerationParams: SynthesisGenerationParams;
  lastModelSync: number | null;
  isSyncingModels: boolean;
  /** Memory only. */
  apiKeys: Partial<Record<string, string>>;
  apiKeysValidation: Partial<Record<string, ApiKeyValidation>>;
  /** Memory only: providers whose last key change the credential store did not take. */
  apiKeyStorageFailed: Partial<Record<string, boolean>>;

  setSelectedOrchestrationModels: (ids: string[]) => void;
  setDefaultSynthesisModelId: (id: string | null) => void;
  setDefaultSynthesisModeId: (mode: SynthesisMode) => void;
  setDefaultSummaryModelId: (id: string | null) => void;
  setUseWebSearchForSession: (on: boolean) => void;
  setInterventionInputOpen: (open: boolean) => void;
  setSessionInfoLineOpen: (open: boolean) => void;
  setSynthesisGenerationParams: (params: SynthesisGenerationParams) => void;
  setApiKey: (provider: string, key: string) => void;
  getApiKey: (provider: string) => string | undefined;
  /** `fresh`: a test the user asked for, never answered from the cache. */
  validateApiKey: (provider: string, options?: { fresh?: boolean }) => Promise<boolean>;
  getApiKeyValidation: (provider: string) => ApiKeyValidation | undefined;
  syncAvailableModels: () => Promise<void>;
}

/** Why a key test could not be carried out: the screen names the class, the log keeps the raw text. */
export type KeyValidationFailure = 'timeout' | 'service' | 'provider';

/** The key test could not be carried out by the local service; says nothing about the key. */
export class KeyValidationUnavailableError extends Error {
  readonly failure: KeyValidationFailure;
  constructor(message: string, failure: KeyValidationFailure) {
    super(message);
    this.name = 'KeyValidationUnavailableError';
    this.failure = failure;
  }
}

export function isKeyValidationUnavailableError(value: unknown): value is KeyValidationUnavailableError {
  return !!value && typeof value === 'object' && (value as { name?: unknown }).name === 'KeyValidationUnavailableError';
}

/** No provider list could be fetched, so nothing was changed. */
export class ModelSyncFailedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ModelSyncFailedError';
  }
}

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (isNormalizedError(error)) return error.rawMessage;
  return String(error);
}

function isTimeout(error: unknown): boolean {
  return isAbortError(error) || /aborted/i.test(errorMessage(error));
}

/** The service, not the key, failed: time-out, unreachable, or a 5xx answer. */
export function isServiceFailure(error: unknown): boolean {
  if (isTimeout(error)) return true;
  if (isNormalizedError(error)) {
    const status = Number(error.params?.status);
    if (error.code === 'errors.network') return true;
    return Number.isFinite(status) && status >= 500;
  }
  // The Cohere fetcher turns a network failure into a plain error naming the service.
  return error instanceof Error && /backend/i.test(error.message) && !('status' in error);
}

/** The class of a failure that `isServiceFailure` accepted. */
export function serviceFailureClass(error: unknown): KeyValidationFailure {
  if (isTimeout(error)) return 'timeout';
  const status = isNormalizedError(error) ? Number(error.params?.status) : NaN;
  // A 5xx comes from the service itself: it reached no provider, or the provider failed.
  return Number.isFinite(status) && status >= 500 ? 'provider' : 'service';
}

function describeFetchError(error: unknown): string {
  return isTimeout(error) ? 'timeout (backend did not respond in time)' : errorMessage(error);
}

type PersistedSettings = Record<string, unknown>;

const persistFunctionsAndMemoryFields = new Set(['apiKeys', 'isSyncingModels', 'apiKeyStorageFailed']);

export function partializeSettings(state: SettingsState): PersistedSettings {
  const out: PersistedSettings = {};
  for (const [key, value] of Object.entries(state)) {
    if (typeof value === 'function' || persistFunctionsAndMemoryFields.has(key)) continue;
    out[key] = value;
  }
  return out;
}

/**
 * Local storage as {state, version}. Keys of an earlier settings save whose move to
 * the credential store has not succeeded are written back where they were.
 */
const settingsStorage: PersistStorage<PersistedSettings> = {
  getItem: (name) => {
    try {
      const raw = globalThis.localStorage?.getItem(name);
      return raw ? (JSON.parse(raw) as StorageValue<PersistedSettings>) : null;
    } catch (error) {
      console.warn('[Settings] Stored settings unreadable, starting from defaults:', error);
      return null;
    }
  },
  setItem: (name, value) => {
    const pending = pendingLegacySettingsKeys();
    const state = pending ? { ...value.state, apiKeys: pending } : value.state;
    try {
      globalThis.localStorage?.setItem(name, JSON.stringify({ state, version: value.version }));
    } catch (error) {
      console.warn('[Settings] Could not save settings:', error);
    }
  },
  removeItem: (name) => {
    try {
      globalThis.localStorage?.removeItem(name);
    } catch {
      // ignore
    }
  },
};

export function mergeSettingsOnStart(persisted: unknown, current: SettingsState): SettingsState {
  const stored = persisted && typeof persisted === 'object' ? (persisted as PersistedSettings) : {};
  migrateLegacySettingsKeys(stored);
  return normaliseMergedSettings({ ...current, ...stored } as unknown as Record<
    string,
    unknown
  >) as unknown as SettingsState;
}

// Latest save per provider, so that a slow answer to an earlier keystroke does not win.
const keySaveSequence = new Map<string, number>();

let syncSafetyTimer: ReturnType<typeof setTimeout> | undefined;

export const useSettingsStore = create<SettingsState>()(
  persist(
    (set, get) => ({
      models: modelCatalogue.map((m) => ({ ...m })),
      selectedOrchestrationModels: [],
      defaultSynthesisModelId: null,
      defaultSynthesisModeId: DEFAULT_SYNTHESIS_MODE,
      defaultSummaryModelId: null,
      useWebSearchForSession: false,
      interventionInputOpen: false,
      sessionInfoLineOpen: true,
      synthesisGenerationParams: {},
      lastModelSync: null,
      isSyncingModels: false,
      apiKeys: {},
      apiKeysValidation: {},
      apiKeyStorageFailed: {},

      setSelectedOrchestrationModels: (ids) => set({ selectedOrchestrationModels: ids }),
      setDefaultSynthesisModelId: (id) => set({ defaultSynthesisModelId: id }),
      setDefaultSynthesisModeId: (mode) => set({ defaultSynthesisModeId: mode }),
      setDefaultSummaryModelId: (id) => set({ defaultSummaryModelId: id }),
      setUseWebSearchForSession: (on) => set({ useWebSearchForSession: on }),
      setInterventionInputOpen: (open) => set({ interventionInputOpen: open }),
      setSessionInfoLineOpen: (open) => set({ sessionInfoLineOpen: open }),
      setSynthesisGenerationParams: (params) => set({ synthesisGenerationParams: params }),

      setApiKey: (provider, key) => {
        // Before the write below, so that the settings save no longer carries the old key.
        forgetLegacyKey(provider);
        set((s) => {
          const apiKeys = { ...s.apiKeys, [provider]: key };
          if (s.apiKeys[provider] === key) return { apiKeys };
          const apiKeysValidation = { ...s.apiKeysValidation };
          delete apiKeysValidation[provider];
          return { apiKeys, apiKeysValidation };
        });
        const sequence = (keySaveSequence.get(provider) ?? 0) + 1;
        keySaveSequence.set(provider, sequence);
        const markStorage = (failed: boolean) => {
          if (keySaveSequence.get(provider) !== sequence) return;
          set((s) => ({ apiKeyStorageFailed: { ...s.apiKeyStorageFailed, [provider]: failed } }));
        };
        if (key) {
          saveApiKey(provider, key)
            .then((outcome) => markStorage(outcome === 'failed'))
            .catch((error: unknown) => {
              console.warn('[Settings] saveApiKey failed (non-blocking):', error);
              markStorage(true);
            });
        } else {
          clearApiKey(provider)
            .then(() => markStorage(false))
            .catch((error: unknown) => console.warn('[Settings] clearApiKey failed (non-blocking):', error));
        }
      },

      getApiKey: (provider) => get().apiKeys[provider],

      getApiKeyValidation: (provider) => get().apiKeysValidation[provider],

      validateApiKey: async (provider, { fresh = false } = {}) => {
        const key = get().apiKeys[provider];
        if (!key) {
          console.log(`[Settings] validateApiKey(${provider}): No API key`);
          return false;
        }
        const cached = get().apiKeysValidation[provider];
        if (!fresh && cached?.isValid && cached.validatedAt) {
          console.log(`[Settings] validateApiKey(${provider}): Validation cached, valid`);
          return true;
        }
        // A result belongs to the key that was tested: a key edited meanwhile stays untested.
        const cache = (isValid: boolean) =>
          set((s) =>
            s.apiKeys[provider] === key
              ? {
                  apiKeysValidation: {
                    ...s.apiKeysValidation,
                    [provider]: { isValid, validatedAt: new Date().toISOString() },
                  },
                }
              : {},
          );
        try {
          let isValid: boolean;
          if (isKeyedProviderId(provider)) {
            if (!(await isLocalBackendReachable())) throw new LocalBackendUnreachableError();
            try {
              const ids = await providerModelFetchers[provider](key);
              isValid = ids.length > 0;
              console.log(
                `[Settings] validateApiKey(${provider}): ${isValid ? 'Valid' : 'Invalid'} (${ids.length} model(s) available)`,
              );
            } catch (error) {
              if (isServiceFailure(error)) {
                throw new KeyValidationUnavailableError(describeFetchError(error), serviceFailureClass(error));
              }
              const label = provider === 'openai' ? 'Error (network or invalid key):' : 'Error during validation:';
              console.log(`[Settings] validateApiKey(${provider}): ${label}`, errorMessage(error));
              isValid = false;
            }
          } else {
            console.log(`[Settings] validateApiKey(${provider}): Basic validation (non-empty key)`);
            isValid = true;
          }
          cache(isValid);
          return isValid;
        } catch (error) {
          if (isLocalBackendUnreachableError(error) || isKeyValidationUnavailableError(error)) throw error;
          console.log(`[Settings] validateApiKey(${provider}): Error during validation:`, errorMessage(error));
          cache(false);
          return false;
        }
      },

      syncAvailableModels: async () => {
        if (get().isSyncingModels) return;
        clearTimeout(syncSafetyTimer);
        syncSafetyTimer = setTimeout(() => {
          console.warn('[Settings] syncAvailableModels: Safety timeout (2 min), resetting isSyncingModels');
          set({ isSyncingModels: false });
        }, SYNC_SAFETY_TIMEOUT_MS);
        set({ isSyncingModels: true });
        try {
          const { models, apiKeys } = get();
          const keyed = keyedProviderIds.filter((p) => {
            if (apiKeys[p]) return true;
            console.log(`[Settings] No API key for ${p}, skipped`);
            return false;
          });
          const outcomes: Array<[KeyedProviderId, ProviderListOutcome]> = [];
          await Promise.all(
            keyed.map(async (provider) => {
              try {
                const ids = await providerModelFetchers[provider](apiKeys[provider]);
                outcomes.push([provider, { ok: true, ids }]);
              } catch (error) {
                console.log(`[Settings] Error while fetching ${provider} models:`, describeFetchError(error));
                outcomes.push([provider, { ok: false, error }]);
              }
            }),
          );
          if (keyed.length > 0 && outcomes.every(([, o]) => !o.ok)) {
            const reasons = outcomes.map(([p, o]) => `${p}: ${o.ok ? '' : describeFetchError(o.error)}`).join('; ');
            throw new ModelSyncFailedError(`No provider model list could be fetched (${reasons})`);
          }
          const result = mergeProviderLists({
            models,
            keyedProviders: new Set(keyed),
            outcomes,
            log: (m) => console.log(m),
          });
          set({ models: result.models, lastModelSync: Date.now(), isSyncingModels: false });
          const summary = pickDefaultSummaryModel(result.models, get().defaultSummaryModelId);
          if (summary) {
            set({ defaultSummaryModelId: summary });
            console.log(`[Settings] Default summary model assigned: ${summary}`);
          }
          if (result.removedUnfit > 0) console.log(`[Settings] ${result.removedUnfit} specialized model(s) removed`);
          console.log(`[Settings] Synchronization complete: ${result.models.length} model(s) total`);
        } catch (error) {
          console.error('[Settings] Error during model synchronization:', error);
          throw error;
        } finally {
          clearTimeout(syncSafetyTimer);
          syncSafetyTimer = undefined;
          set({ isSyncingModels: false });
        }
      },
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: SETTINGS_STORE_VERSION,
      storage: settingsStorage,
      partialize: partializeSettings,
      merge: (persisted, current) => mergeSettingsOnStart(persisted, current),
    },
  ),
);
