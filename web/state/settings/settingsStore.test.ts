import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const service = vi.hoisted(() => ({
  reachable: vi.fn(async () => true),
  lists: {} as Record<string, (key?: string | null) => Promise<string[]>>,
}));

vi.mock('@core/service/address', async (original) => ({
  ...(await original<typeof import('@core/service/address')>()),
  isLocalBackendReachable: service.reachable,
}));

vi.mock('@core/service/providerModels', () => ({
  providerModelFetchers: new Proxy(
    {},
    {
      get: (_t, provider: string) => (key?: string | null) =>
        service.lists[provider] ? service.lists[provider](key) : Promise.reject(new Error(`no stub for ${provider}`)),
    },
  ),
}));

import { normalizeError } from '@core/service/errors';

const STORAGE_KEY = 'quillastro-settings-storage';
type Store = typeof import('./settingsStore');

async function freshStore(stored?: unknown): Promise<Store> {
  vi.resetModules();
  if (stored !== undefined) localStorage.setItem(STORAGE_KEY, JSON.stringify(stored));
  return import('./settingsStore');
}

const http = (status: number) => normalizeError(new Error('detail'), 'api', status);
const abort = () => Object.assign(new Error('The operation was aborted'), { name: 'AbortError' });
const flush = () => new Promise((r) => setTimeout(r, 0));

let vault: Map<string, string>;
let refuseSave: boolean;

beforeEach(() => {
  localStorage.clear();
  service.lists = {};
  service.reachable.mockReset().mockResolvedValue(true);
  vault = new Map();
  refuseSave = false;
  window.__QUILLASTRO_BRIDGE__ = {
    invoke: async (command: string, args: Record<string, unknown> = {}) => {
      if (command === 'api_key_save') {
        if (refuseSave) throw 'refused';
        vault.set(String(args.provider), String(args.key));
      }
      if (command === 'api_key_clear') vault.delete(String(args.provider));
      return null;
    },
  };
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  delete window.__QUILLASTRO_BRIDGE__;
  vi.restoreAllMocks();
});

describe('persistence', () => {
  it('writes {state, version} without keys and the running flag', async () => {
    const { useSettingsStore } = await freshStore();
    useSettingsStore.getState().setApiKey('openai', 'sk-secret-123');
    useSettingsStore.getState().setDefaultSummaryModelId('gpt-4o');
    const raw = localStorage.getItem(STORAGE_KEY)!;
    expect(raw).not.toContain('sk-secret-123');
    const stored = JSON.parse(raw);
    expect(stored.version).toBe(0);
    expect(stored.state.defaultSummaryModelId).toBe('gpt-4o');
    expect(stored.state).not.toHaveProperty('apiKeys');
    expect(stored.state).not.toHaveProperty('isSyncingModels');
    expect(stored.state).toHaveProperty('apiKeysValidation');
    await flush();
    expect(vault.get('openai')).toBe('sk-secret-123');
  });

  it('migrates keys of an old settings save and keeps unknown fields', async () => {
    const { useSettingsStore } = await freshStore({
      state: {
        apiKeys: { openai: ' sk-old ', mistral: '  ' },
        futureField: 7,
        selectedOrchestrationModels: ['grok-2'],
      },
      version: 0,
    });
    expect(useSettingsStore.getState().apiKeys).toEqual({});
    expect(useSettingsStore.getState().selectedOrchestrationModels).toEqual([]);
    await flush();
    expect(vault.get('openai')).toBe('sk-old');
    expect(vault.has('mistral')).toBe(false);
    expect(console.info).toHaveBeenCalledWith('[Settings] API keys migrated to secure storage.');
    useSettingsStore.getState().setSessionInfoLineOpen(false);
    const state = JSON.parse(localStorage.getItem(STORAGE_KEY)!).state;
    expect(state.futureField).toBe(7);
    expect(state).not.toHaveProperty('apiKeys');
  });

  it('keeps old keys in the settings save until the credential store takes them', async () => {
    refuseSave = true;
    const { useSettingsStore } = await freshStore({ state: { apiKeys: { openai: 'sk-old' } }, version: 0 });
    await flush();
    useSettingsStore.getState().setSessionInfoLineOpen(false);
    expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!).state.apiKeys).toEqual({ openai: 'sk-old' });
  });

  // The credential store refused the old key at one start; the user then replaced or
  // cleared it. Whichever way the old key was kept, the next start must not bring it back.
  it.each([
    { kept: 'in the settings save', storeWorksLater: true, typed: 'sk-new', expected: 'sk-new' },
    { kept: 'in the settings save', storeWorksLater: true, typed: '', expected: null },
    { kept: 'in the settings save', storeWorksLater: false, typed: 'sk-new', expected: null },
    { kept: 'as a plain copy', storeWorksLater: false, typed: 'sk-new', expected: null },
    { kept: 'as a plain copy', storeWorksLater: true, typed: '', expected: null },
  ])(
    'an old key kept $kept does not come back after the key is set to "$typed" and a restart (store works later: $storeWorksLater)',
    async ({ kept, storeWorksLater, typed, expected }) => {
      window.__QUILLASTRO_BRIDGE__ = {
        invoke: async (command: string, args: Record<string, unknown> = {}) => {
          const provider = String(args.provider);
          if (command === 'api_key_save') {
            if (refuseSave) throw 'refused';
            vault.set(provider, String(args.key));
          }
          if (command === 'api_key_clear') vault.delete(provider);
          if (command === 'api_key_load') return vault.get(provider) ?? null;
          return null;
        },
      };
      refuseSave = true;
      if (kept === 'as a plain copy') localStorage.setItem('quillastro-apikey-openai', 'sk-old');
      const stored =
        kept === 'in the settings save' ? { state: { apiKeys: { openai: 'sk-old' } }, version: 0 } : undefined;
      const first = await freshStore(stored);
      await (await import('./runKeys')).hydrateApiKeys();
      expect(first.useSettingsStore.getState().apiKeys.openai).toBe('sk-old');

      refuseSave = !storeWorksLater;
      first.useSettingsStore.getState().setApiKey('openai', typed);
      await flush();
      expect(localStorage.getItem('quillastro-apikey-openai')).toBeNull();
      expect(JSON.parse(localStorage.getItem(STORAGE_KEY)!).state).not.toHaveProperty('apiKeys');

      const second = await freshStore();
      await (await import('./runKeys')).hydrateApiKeys();
      await flush();
      expect(vault.get('openai') ?? null).toBe(expected);
      expect(second.useSettingsStore.getState().apiKeys.openai ?? null).toBe(expected);
    },
  );
});

describe('setApiKey', () => {
  it('drops the cached validation only when the key changes', async () => {
    const { useSettingsStore } = await freshStore();
    const s = () => useSettingsStore.getState();
    s().setApiKey('openai', 'k1');
    useSettingsStore.setState({ apiKeysValidation: { openai: { isValid: true, validatedAt: 'x' } } });
    s().setApiKey('openai', 'k1');
    expect(s().getApiKeyValidation('openai')).toBeDefined();
    s().setApiKey('openai', '');
    expect(s().getApiKeyValidation('openai')).toBeUndefined();
    expect(s().apiKeys.openai).toBe('');
  });

  it('tells when the credential store refused the key, and clears that once it is stored', async () => {
    const { useSettingsStore } = await freshStore();
    refuseSave = true;
    useSettingsStore.getState().setApiKey('openai', 'k1');
    await flush();
    expect(useSettingsStore.getState().apiKeyStorageFailed.openai).toBe(true);
    expect(useSettingsStore.getState().apiKeys.openai).toBe('k1');
    refuseSave = false;
    useSettingsStore.getState().setApiKey('openai', 'k12');
    await flush();
    expect(useSettingsStore.getState().apiKeyStorageFailed.openai).toBe(false);
  });
});

describe('validateApiKey', () => {
  it.each<[string, () => Promise<string[]>, boolean]>([
    ['a listed model', async () => ['gpt-4o'], true],
    ['an empty list', async () => [], false],
    ['401', async () => Promise.reject(http(401)), false],
    ['403', async () => Promise.reject(http(403)), false],
  ])('%s gives and caches the result', async (_case, list, expected) => {
    const { useSettingsStore } = await freshStore();
    service.lists.openai = list;
    useSettingsStore.getState().setApiKey('openai', 'sk-1');
    expect(await useSettingsStore.getState().validateApiKey('openai')).toBe(expected);
    expect(useSettingsStore.getState().getApiKeyValidation('openai')?.isValid).toBe(expected);
  });

  it.each<[string, () => unknown, string]>([
    ['500', () => http(500), 'provider'],
    ['503', () => http(503), 'provider'],
    ['a time-out', abort, 'timeout'],
    ['a network failure', () => normalizeError(new Error('Failed to fetch'), 'api'), 'service'],
    [
      'the Cohere network failure',
      () => new Error('Impossible de joindre le backend (/api) pour récupérer les modèles Cohere.'),
      'service',
    ],
  ])('%s after the probes passed is not an invalid key', async (_case, failure, failureClass) => {
    const { useSettingsStore, isKeyValidationUnavailableError } = await freshStore();
    service.lists.anthropic = () => Promise.reject(failure());
    useSettingsStore.getState().setApiKey('anthropic', 'sk-ant-1');
    useSettingsStore.setState({ apiKeysValidation: { anthropic: { isValid: false, validatedAt: 'earlier' } } });
    const error = await useSettingsStore
      .getState()
      .validateApiKey('anthropic')
      .catch((e: unknown) => e);
    expect(isKeyValidationUnavailableError(error)).toBe(true);
    expect((error as { failure?: string }).failure).toBe(failureClass);
    expect(useSettingsStore.getState().getApiKeyValidation('anthropic')).toEqual({
      isValid: false,
      validatedAt: 'earlier',
    });
  });

  it('does not credit a key edited during its test with the result', async () => {
    const { useSettingsStore } = await freshStore();
    let answer: (ids: string[]) => void = () => undefined;
    service.lists.deepseek = () => new Promise<string[]>((r) => (answer = r));
    useSettingsStore.getState().setApiKey('deepseek', 'sk-good');
    const result = useSettingsStore.getState().validateApiKey('deepseek');
    await flush();
    useSettingsStore.getState().setApiKey('deepseek', 'sk-goodX');
    answer(['deepseek-chat']);
    expect(await result).toBe(true);
    expect(useSettingsStore.getState().getApiKeyValidation('deepseek')).toBeUndefined();
  });

  it('fails when the service is unreachable and leaves the cache', async () => {
    const { useSettingsStore } = await freshStore();
    service.reachable.mockResolvedValue(false);
    useSettingsStore.getState().setApiKey('google', 'g');
    await expect(useSettingsStore.getState().validateApiKey('google')).rejects.toMatchObject({
      name: 'LocalBackendUnreachableError',
    });
    expect(useSettingsStore.getState().getApiKeyValidation('google')).toBeUndefined();
  });

  it('answers a cached valid key without asking, and asks again after an edit', async () => {
    const { useSettingsStore } = await freshStore();
    const list = vi.fn(async () => ['m']);
    service.lists.xai = list;
    service.reachable.mockResolvedValue(false);
    useSettingsStore.getState().setApiKey('xai', 'xai-1');
    useSettingsStore.setState({ apiKeysValidation: { xai: { isValid: true, validatedAt: 'now' } } });
    expect(await useSettingsStore.getState().validateApiKey('xai')).toBe(true);
    expect(list).not.toHaveBeenCalled();
    useSettingsStore.getState().setApiKey('xai', 'xai-12');
    service.reachable.mockResolvedValue(true);
    expect(await useSettingsStore.getState().validateApiKey('xai')).toBe(true);
    expect(list).toHaveBeenCalledWith('xai-12');
    expect(await useSettingsStore.getState().validateApiKey('cohere')).toBe(false);
  });

  it('a test the user asks for is never answered from the cache: with the service down it fails', async () => {
    const { useSettingsStore } = await freshStore();
    service.reachable.mockResolvedValue(false);
    useSettingsStore.getState().setApiKey('xai', 'xai-1');
    useSettingsStore.setState({ apiKeysValidation: { xai: { isValid: true, validatedAt: 'now' } } });
    await expect(useSettingsStore.getState().validateApiKey('xai', { fresh: true })).rejects.toMatchObject({
      name: 'LocalBackendUnreachableError',
    });
    expect(useSettingsStore.getState().getApiKeyValidation('xai')).toEqual({ isValid: true, validatedAt: 'now' });
  });
});

describe('syncAvailableModels', () => {
  it('merges the lists and assigns the cheapest summary model', async () => {
    const { useSettingsStore } = await freshStore();
    useSettingsStore.getState().setApiKey('mistral', 'm');
    useSettingsStore.getState().setApiKey('openai', 'o');
    service.lists.mistral = async () => ['mistral-small-latest', 'mistral-large-latest'];
    service.lists.openai = () => Promise.reject(abort());
    await useSettingsStore.getState().syncAvailableModels();
    const s = useSettingsStore.getState();
    expect(s.isSyncingModels).toBe(false);
    expect(s.lastModelSync).toEqual(expect.any(Number));
    expect(s.defaultSummaryModelId).toBe('mistral-small-latest');
    expect(s.models.filter((m) => m.provider === 'openai').every((m) => m.enabled)).toBe(true);
    expect(s.models.find((m) => m.id === 'grok-4')?.enabled).toBe(false);
    expect(console.log).toHaveBeenCalledWith(
      '[Settings] Error while fetching openai models:',
      'timeout (backend did not respond in time)',
    );
  });

  it('reports failure and changes nothing when every provider request failed', async () => {
    const { useSettingsStore } = await freshStore();
    useSettingsStore.getState().setApiKey('mistral', 'm');
    useSettingsStore.getState().setApiKey('qwen', 'q');
    service.lists.mistral = () => Promise.reject(normalizeError(new Error('Failed to fetch'), 'api'));
    service.lists.qwen = () => Promise.reject(http(502));
    const before = useSettingsStore.getState().models;
    await expect(useSettingsStore.getState().syncAvailableModels()).rejects.toMatchObject({
      name: 'ModelSyncFailedError',
    });
    const s = useSettingsStore.getState();
    expect(s.models).toBe(before);
    expect(s.lastModelSync).toBeNull();
    expect(s.isSyncingModels).toBe(false);
  });

  it('runs one sync at a time', async () => {
    const { useSettingsStore } = await freshStore();
    useSettingsStore.getState().setApiKey('deepseek', 'd');
    let release: (ids: string[]) => void = () => undefined;
    const list = vi.fn(() => new Promise<string[]>((r) => (release = r)));
    service.lists.deepseek = list;
    const first = useSettingsStore.getState().syncAvailableModels();
    await useSettingsStore.getState().syncAvailableModels();
    expect(list).toHaveBeenCalledTimes(1);
    release(['deepseek-chat']);
    await first;
    expect(useSettingsStore.getState().models.find((m) => m.id === 'deepseek-chat')?.enabled).toBe(true);
  });

  it('clears the running flag after the safety time-out', async () => {
    vi.useFakeTimers();
    try {
      const { useSettingsStore } = await freshStore();
      useSettingsStore.getState().setApiKey('deepseek', 'd');
      service.lists.deepseek = () => new Promise<string[]>(() => undefined);
      void useSettingsStore.getState().syncAvailableModels();
      expect(useSettingsStore.getState().isSyncingModels).toBe(true);
      await vi.advanceTimersByTimeAsync(120_000);
      expect(useSettingsStore.getState().isSyncingModels).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});
