import { describe, expect, it } from 'vitest';
import { modelCatalogue, type ModelEntry } from './catalogue';
import {
  mergeProviderLists,
  mergeStoredModels,
  nameForListedModel,
  normaliseMergedSettings,
  normalizeOpenAIModelId,
  pickDefaultSummaryModel,
  type ProviderListOutcome,
} from './modelSync';

const catalogue = (): ModelEntry[] => modelCatalogue.map((m) => ({ ...m }));
const ok = (ids: string[]): ProviderListOutcome => ({ ok: true, ids });
const failed: ProviderListOutcome = { ok: false, error: Object.assign(new Error('aborted'), { name: 'AbortError' }) };
const byId = (models: ModelEntry[], id: string) => models.find((m) => m.id === id);

describe('normalizeOpenAIModelId', () => {
  it.each([
    ['gpt-4o-2024-08-06', 'gpt-4o'],
    ['gpt-4o-mini-2024-07-18', 'gpt-4o-mini'],
    ['gpt-3.5-turbo-0125', 'gpt-3.5-turbo'],
    ['o1-preview-2024-09-12', 'o1'],
    ['gpt-4-0125-preview', 'gpt-4-0125'],
    ['gpt-4-turbo-Preview', 'gpt-4-turbo'],
    ['gpt-5-latest', 'gpt-5'],
  ])('%s -> %s', (id, expected) => {
    expect(normalizeOpenAIModelId(id)).toBe(expected);
  });
});

describe('names of newly listed models', () => {
  it.each<[string, ModelEntry['provider'], string]>([
    ['gpt-4o-mini-2024', 'openai', 'GPT-4o mini'],
    ['gpt-4-0613', 'openai', 'GPT-4 (0613)'],
    ['gpt-4-vision-x', 'openai', 'GPT-4 (Vision X)'],
    ['gpt-3.5-turbo', 'openai', 'GPT-3.5 Turbo'],
    ['o1-mini', 'openai', 'O1 Mini'],
    ['gpt-6', 'openai', 'gpt-6'],
    ['claude-opus-4-6', 'anthropic', 'Claude 4.6 Opus'],
    ['claude-3-5-haiku-20241022', 'anthropic', 'Claude 3.5 Haiku'],
    ['claude-next', 'anthropic', 'claude-next'],
    ['gemini-2.0-flash', 'google', 'Gemini 2.0 flash'],
    ['mistral-large-2411', 'mistral', 'Mistral Large 2411'],
    ['grok-4-fast', 'xai', 'Grok 4 Fast'],
    ['cohere-command-r', 'cohere', 'Command R'],
    ['qwen3-coder-plus', 'qwen', 'Qwen 3 Coder Plus'],
    ['qwen3-235b-a22b', 'qwen', 'Qwen 3 235b (MoE)'],
    ['qwen-long-instruct', 'qwen', 'Qwen Long'],
    ['deepseek-v3', 'deepseek', 'deepseek-v3'],
  ])('%s (%s) -> %s', (id, provider, name) => {
    expect(nameForListedModel(id, provider)).toBe(name);
  });
});

describe('mergeProviderLists', () => {
  it('with only a Mistral key: others disabled, OpenAI chat models removed, local model kept', () => {
    const { models } = mergeProviderLists({
      models: catalogue(),
      keyedProviders: new Set(['mistral']),
      outcomes: [['mistral', ok(['mistral-small-latest', 'mistral-large-latest'])]],
    });
    expect(models.some((m) => m.provider === 'openai')).toBe(false);
    expect(byId(models, 'claude-opus-4-8')?.enabled).toBe(false);
    expect(byId(models, 'mistral-small-latest')?.enabled).toBe(true);
    expect(byId(models, 'mistral-medium')?.enabled).toBe(false);
    expect(byId(models, 'gemma3:4b')).toEqual(modelCatalogue.find((m) => m.id === 'gemma3:4b'));
    expect(pickDefaultSummaryModel(models, null)).toBe('mistral-small-latest');
    expect(pickDefaultSummaryModel(models, 'mistral-large-latest')).toBeUndefined();
    expect(pickDefaultSummaryModel(models, 'claude-opus-4-8')).toBe('mistral-small-latest');
  });

  it.each<[string, ProviderListOutcome]>([
    ['failed', failed],
    ['empty', ok([])],
  ])('a %s OpenAI or Anthropic list leaves those models as they were', (_label, outcome) => {
    const start = catalogue().map((m) =>
      m.id === 'claude-opus-4-7' || m.id === 'gpt-4o' ? { ...m, enabled: false } : m,
    );
    start.push({ id: 'gpt-4o-2024-08-06', name: 'GPT-4o', provider: 'openai', enabled: true });
    const { models } = mergeProviderLists({
      models: start,
      keyedProviders: new Set(['openai', 'anthropic', 'mistral']),
      outcomes: [
        ['openai', outcome],
        ['anthropic', outcome],
        ['mistral', ok(['mistral-small-latest'])],
      ],
    });
    const mine = (p: string) => models.filter((m) => m.provider === p);
    expect(mine('openai')).toEqual(start.filter((m) => m.provider === 'openai'));
    expect(mine('anthropic')).toEqual(start.filter((m) => m.provider === 'anthropic'));
    expect(byId(models, 'mistral-medium')?.enabled).toBe(false);
  });

  it('normalises and de-duplicates OpenAI ids', () => {
    const start = catalogue();
    start.push({ id: 'gpt-4o-2024-05-13', name: 'old', provider: 'openai', enabled: true });
    const { models } = mergeProviderLists({
      models: start,
      keyedProviders: new Set(['openai']),
      outcomes: [
        [
          'openai',
          ok(['gpt-4o-2024-08-06', 'gpt-4o', 'gpt-4o-mini-2024-07-18', 'o1-mini', 'dall-e-3', 'chatgpt-4o-latest']),
        ],
      ],
    });
    const openai = models.filter((m) => m.provider === 'openai');
    expect(openai.map((m) => m.id)).toEqual(['gpt-4o', 'gpt-4o-mini', 'o1-mini']);
    expect(byId(models, 'gpt-4o')).toMatchObject({ name: 'GPT-4o', enabled: true });
    expect(byId(models, 'o1-mini')).toEqual({
      id: 'o1-mini',
      name: 'O1 Mini',
      provider: 'openai',
      enabled: true,
      cost_per_token: 0.001,
      modelType: 'both',
    });
  });

  it('adds newly listed models and removes unfit ones', () => {
    const { models, removedUnfit } = mergeProviderLists({
      models: catalogue(),
      keyedProviders: new Set(['qwen', 'deepseek']),
      outcomes: [
        ['deepseek', ok(['deepseek-chat', 'deepseek-v3', 'deepseek-v3'])],
        ['qwen', ok(['qwen-max', 'qwen3-coder-plus', 'qwen-vl-image', 'qwen2.5-72b-instruct'])],
      ],
    });
    expect(byId(models, 'qwen3-coder-plus')).toEqual({
      id: 'qwen3-coder-plus',
      name: 'Qwen 3 Coder Plus',
      provider: 'qwen',
      enabled: true,
      cost_per_token: 0.001,
      modelType: 'both',
    });
    expect(models.filter((m) => m.id === 'deepseek-v3')).toHaveLength(1);
    expect(byId(models, 'qwen-vl-image')).toBeUndefined();
    expect(byId(models, 'qwen2.5-72b-instruct')).toBeUndefined();
    expect(removedUnfit).toBe(1);
    expect(byId(models, 'qwen-plus')?.enabled).toBe(false);
    // additions follow the kept list, in order of arrival
    expect(models.slice(-2).map((m) => m.id)).toEqual(['deepseek-v3', 'qwen3-coder-plus']);
  });

  it('picks the cheapest summary model, missing costs counting as 1', () => {
    const models: ModelEntry[] = [
      { id: 'a', name: 'a', provider: 'deepseek', enabled: true },
      { id: 'b', name: 'b', provider: 'qwen', enabled: true, cost_per_token: 0.5 },
      { id: 'c', name: 'c', provider: 'ollama', enabled: true, cost_per_token: 0 },
      { id: 'd', name: 'd', provider: 'qwen', enabled: false, cost_per_token: 0 },
    ];
    expect(pickDefaultSummaryModel(models, null)).toBe('b');
    expect(pickDefaultSummaryModel(models, 'c')).toBe('b');
    expect(pickDefaultSummaryModel([models[2]], null)).toBeUndefined();
  });
});

describe('start-up merge', () => {
  it('first start: retired and unfit catalogue rows move to the end', () => {
    const models = mergeStoredModels(catalogue());
    expect(models).toHaveLength(49);
    expect(models.slice(-2).map((m) => m.id)).toEqual(['gemini-3-flash-preview', 'qwen2.5-72b-instruct']);
  });

  it('re-enables catalogue rows, keeps stored names and unknown fields, drops retired selections', () => {
    const merged = normaliseMergedSettings({
      models: [
        { id: 'gpt-4o', name: 'My GPT', provider: 'openai', enabled: false, modelType: 'dialogue', cost_per_token: 9 },
        { id: 'deepseek-v3', name: 'deepseek-v3', provider: 'deepseek', enabled: false },
        { id: 'grok-2', name: 'Grok 2', provider: 'xai', enabled: true },
      ],
      selectedOrchestrationModels: ['grok-2', 'gpt-4o', 'gemini-3-flash-preview'],
      defaultSynthesisModeId: 'orientation',
      synthesisGenerationParams: 'oops',
      somethingNew: { kept: true },
      apiKeys: { openai: 'sk-old' },
      isSyncingModels: true,
    });
    expect(merged.models[0]).toEqual({
      id: 'gpt-4o',
      name: 'My GPT',
      provider: 'openai',
      enabled: true,
      modelType: 'both',
      cost_per_token: 9,
    });
    expect(merged.models[1]).toEqual({ id: 'deepseek-v3', name: 'deepseek-v3', provider: 'deepseek', enabled: false });
    expect(merged.models.some((m) => m.id === 'grok-2')).toBe(false);
    expect(merged.models).toHaveLength(50);
    expect(merged.selectedOrchestrationModels).toEqual(['gpt-4o']);
    expect(merged.defaultSynthesisModeId).toBe('balanced');
    expect(merged.synthesisGenerationParams).toEqual({});
    expect(merged.somethingNew).toEqual({ kept: true });
    expect(merged.apiKeys).toEqual({});
    expect(merged.isSyncingModels).toBe(false);
  });
});
