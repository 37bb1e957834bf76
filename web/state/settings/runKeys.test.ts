import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { modelCatalogue } from '@core/models/catalogue';
import { useSettingsStore } from './settingsStore';
import { apiKeysOrNull, collectRunApiKeys, hydrateApiKeys, type RunKeyRequest } from './runKeys';
import { migrateLegacySettingsKeys, resetPendingLegacyKeysForTests } from '@core/models/keyStorage';

const models = modelCatalogue.map((m) => ({ ...m }));

beforeEach(() => {
  localStorage.clear();
  useSettingsStore.setState({ apiKeys: {} });
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  delete window.__QUILLASTRO_BRIDGE__;
  resetPendingLegacyKeysForTests();
  vi.restoreAllMocks();
});

describe('collectRunApiKeys', () => {
  it.each<[string, Record<string, string>, Partial<RunKeyRequest>, string[]]>([
    ['an Anthropic model without key', { openai: 'o' }, { modelIds: ['gpt-4o', 'claude-opus-4-8'] }, ['Anthropic']],
    ['two models of one provider', {}, { modelIds: ['grok-3', 'grok-4'] }, ['xAI']],
    ['the local model', { openai: 'o' }, { modelIds: ['gemma3:4b', 'gpt-4o'] }, []],
    ['an id without entry', {}, { modelIds: ['unknown-model'] }, []],
    ['summary model on', { openai: 'o' }, { modelIds: ['gpt-4o'], summaryModelId: 'deepseek-chat' }, ['DeepSeek']],
    [
      'summary model off',
      { openai: 'o' },
      { modelIds: ['gpt-4o'], summaryModelId: 'deepseek-chat', enableSummary: false },
      [],
    ],
    [
      'a summary model found in the catalogue',
      { openai: 'o' },
      { modelIds: ['gpt-4o'], summaryModelId: 'command-r' },
      ['Cohere'],
    ],
    [
      'an unknown summary model never guessed',
      { openai: 'o' },
      { modelIds: ['gpt-4o'], summaryModelId: 'r-summary' },
      [],
    ],
    ['a local summary model', { openai: 'o' }, { modelIds: ['gpt-4o'], summaryModelId: 'gemma3:4b' }, []],
    [
      'analysis model from the catalogue',
      { openai: 'o' },
      { modelIds: ['gpt-4o'], synthesisModelId: 'qwen-plus' },
      ['Qwen'],
    ],
    ['analysis model guessed', { openai: 'o' }, { modelIds: ['gpt-4o'], synthesisModelId: 'claude-x' }, ['Anthropic']],
    ['a tagged local analysis model', {}, { modelIds: ['gemma3:4b'], synthesisModelId: 'gpt-oss:20b' }, []],
    [
      'repeated labels, first order kept',
      {},
      { modelIds: ['jamba-mini', 'gpt-4o'], summaryModelId: 'gpt-4o-mini', synthesisModelId: 'jamba-large' },
      ['AI21', 'OpenAI'],
    ],
  ])('%s', async (_case, keys, request, missing) => {
    useSettingsStore.setState({ apiKeys: keys });
    const result = await collectRunApiKeys({ modelIds: [], models, ...request });
    expect(result.missingLabels).toEqual(missing);
    expect(result.apiKeys).toEqual(keys);
  });

  it('loads a key missing from memory into the store', async () => {
    const vault: Record<string, string> = { mistral: 'm-1' };
    window.__QUILLASTRO_BRIDGE__ = {
      invoke: async (command: string, args: Record<string, unknown> = {}) =>
        command === 'api_key_load' ? (vault[String(args.provider)] ?? null) : null,
    };
    useSettingsStore.setState({ apiKeys: { openai: 'o', anthropic: '' } });
    const result = await collectRunApiKeys({ modelIds: ['mistral-large-latest'], models });
    expect(result).toEqual({ apiKeys: { openai: 'o', mistral: 'm-1' }, missingLabels: [] });
    expect(useSettingsStore.getState().apiKeys).toEqual({ openai: 'o', anthropic: '', mistral: 'm-1' });
  });

  it('apiKeysOrNull', () => {
    expect(apiKeysOrNull({})).toBeNull();
    expect(apiKeysOrNull({ a: 'b' })).toEqual({ a: 'b' });
  });
});

describe('hydrateApiKeys', () => {
  it('fills the key map from the credential store and legacy copies', async () => {
    const vault: Record<string, string> = { google: 'g-1' };
    window.__QUILLASTRO_BRIDGE__ = {
      invoke: async (command: string, args: Record<string, unknown> = {}) => {
        const p = String(args.provider);
        if (command === 'api_key_save') vault[p] = String(args.key);
        return command === 'api_key_load' ? (vault[p] ?? null) : null;
      },
    };
    localStorage.setItem('quillastro-apikey-cohere', 'co-1');
    await hydrateApiKeys();
    expect(useSettingsStore.getState().apiKeys).toEqual({ google: 'g-1', cohere: 'co-1' });
    expect(vault.cohere).toBe('co-1');
    expect(localStorage.getItem('quillastro-apikey-cohere')).toBeNull();
    expect(console.info).toHaveBeenCalledWith('[ApiKeyHydration] 2 key(s) loaded from secure storage.');
  });

  it('keeps keys the credential store refused usable, and flags them as not stored', async () => {
    window.__QUILLASTRO_BRIDGE__ = {
      invoke: async (command: string) => {
        if (command === 'api_key_save') throw 'refusé';
        return null;
      },
    };
    useSettingsStore.setState({ apiKeyStorageFailed: {} });
    localStorage.setItem('quillastro-apikey-cohere', 'co-1');
    migrateLegacySettingsKeys({ apiKeys: { mistral: 'm-1', cohere: 'co-old', unknown: 'u' } });
    await hydrateApiKeys();
    const state = useSettingsStore.getState();
    expect(state.apiKeys).toEqual({ cohere: 'co-1', mistral: 'm-1' });
    expect(state.apiKeyStorageFailed).toEqual({ cohere: true, mistral: true });
    expect(localStorage.getItem('quillastro-apikey-cohere')).toBe('co-1');
  });

  it('warns when the desktop program has no key', async () => {
    window.__QUILLASTRO_BRIDGE__ = { invoke: async () => null };
    await hydrateApiKeys();
    expect(console.info).toHaveBeenCalledWith('[ApiKeyHydration] 0 key(s) loaded from secure storage.');
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('No API keys in desktop app'));
  });
});

describe('keys read from the credential store', () => {
  it.each([
    ['at start-up', () => hydrateApiKeys()],
    ['for a run', () => collectRunApiKeys({ modelIds: ['gpt-4o'], models })],
  ])('a key typed while the stored one is read %s is kept', async (_when, read) => {
    // The store answers once the user has typed one more character than it holds.
    let answer: ((key: string) => void) | null = null;
    window.__QUILLASTRO_BRIDGE__ = {
      invoke: (command: string, args: Record<string, unknown> = {}) =>
        command === 'api_key_load' && args.provider === 'openai'
          ? new Promise((resolve) => (answer = resolve))
          : Promise.resolve(command === 'api_key_load' ? null : undefined),
    };
    const reading = read();
    await vi.waitFor(() => expect(answer).not.toBeNull());
    useSettingsStore.getState().setApiKey('openai', 'sk-test-012');
    answer!('sk-test-01');
    await reading;
    expect(useSettingsStore.getState().apiKeys.openai).toBe('sk-test-012');
  });
});
