import { describe, expect, it } from 'vitest';
import {
  deprecatedModelReplacements,
  formatModelId,
  getModelDisplayName,
  getModelDisplayNameUnique,
  getModelWarning,
  inferProviderFromModelId,
  isDialogueCapableModel,
  isReasoningModel,
  isWebAccessModel,
  modelCatalogue,
  providerShortLabel,
  type ModelEntry,
} from './catalogue';

const entry = (id: string, name: string, provider: ModelEntry['provider'] = 'deepseek'): ModelEntry => ({
  id,
  name,
  provider,
  enabled: true,
});

describe('catalogue data', () => {
  it('holds 49 unique models with the expected provider counts', () => {
    expect(modelCatalogue).toHaveLength(49);
    expect(new Set(modelCatalogue.map((m) => m.id)).size).toBe(49);
    const counts: Record<string, number> = {};
    for (const m of modelCatalogue) counts[m.provider] = (counts[m.provider] ?? 0) + 1;
    expect(counts).toEqual({
      qwen: 8,
      anthropic: 7,
      google: 6,
      mistral: 6,
      xai: 5,
      openai: 4,
      deepseek: 4,
      cohere: 4,
      ai21: 2,
      moonshot: 2,
      ollama: 1,
    });
    expect(Object.keys(deprecatedModelReplacements)).toHaveLength(19);
  });

  it('is frozen', () => {
    expect(Object.isFrozen(modelCatalogue)).toBe(true);
    expect(Object.isFrozen(modelCatalogue[0])).toBe(true);
  });
});

describe('formatModelId', () => {
  it.each([
    ['o1-mini', 'O1-Mini'],
    ['gpt-4.1-mini', 'GPT-4.1 Mini'],
    ['command-r-plus-08-2024', 'Command-R Plus 08 2024'],
    ['deepseek-v3', 'Deepseek-V3'],
    ['llama3.2', 'Llama3.2'],
    ['llm', 'LLM'],
    ['', ''],
  ])('%s -> %s', (id, expected) => {
    expect(formatModelId(id)).toBe(expected);
  });
});

describe('getModelDisplayName', () => {
  it.each<[string, ModelEntry[] | undefined, string]>([
    ['gpt-4o', [...modelCatalogue], 'GPT-4o'],
    ['gpt-4o', undefined, 'GPT-4o'],
    // a catalogue model the list no longer holds (a sync without that provider's key) keeps the catalogue's name
    ['gpt-4o-mini', undefined, 'GPT-4o mini'],
    ['gpt-4o-mini', [entry('gpt-5.5', 'GPT-5.5')], 'GPT-4o mini'],
    ['claude-haiku-4-5-20251001', [], 'Claude 4.5 Haiku (2025-10-01)'],
    ['cohere-command-r', undefined, 'Command R'],
    ['command-r7b-12-2024', undefined, 'Command R 7B'],
    ['command-a-99', undefined, 'Command-A 99'],
    // a synced entry whose name is its id is formatted instead
    ['deepseek-v3', [entry('deepseek-v3', 'deepseek-v3')], 'Deepseek-V3'],
    ['cohere-command-x', [entry('cohere-command-x', 'command-x', 'cohere')], 'Cohere-Command X'],
    ['my-model', [entry('my-model', 'gpt thing')], 'GPT thing'],
    ['', undefined, ''],
  ])('%s', (id, models, expected) => {
    expect(getModelDisplayName(id, models)).toBe(expected);
  });

  it('adds the id only when two models share a display text', () => {
    const models = [entry('a-1', 'Same'), entry('b-1', 'Same'), entry('c-1', 'Other')];
    expect(getModelDisplayNameUnique('a-1', models)).toBe('Same (a-1)');
    expect(getModelDisplayNameUnique('c-1', models)).toBe('Other');
    expect(getModelDisplayNameUnique('a-1', [])).toBe('A-1');
  });
});

describe('isDialogueCapableModel', () => {
  it.each<[string, ModelEntry['provider'], boolean]>([
    ['gpt-4o', 'openai', true],
    ['o1-mini', 'openai', true],
    ['chatgpt-4o-latest', 'openai', false],
    ['gpt-4o-audio-preview', 'openai', false],
    ['GPT-4o', 'openai', false],
    ['qwen2.5-72b-instruct', 'qwen', false],
    ['gemini-embedding-001', 'google', false],
    ['grok-2-vision', 'xai', false],
    ['claude-canada', 'anthropic', false], // "ada" matches anywhere
    ['deepseek-embedding', 'deepseek', true],
    ['llava-vision', 'ollama', true],
  ])('%s (%s) -> %s', (id, provider, fit) => {
    expect(isDialogueCapableModel({ id, provider })).toBe(fit);
  });
});

describe('provider guess and labels', () => {
  it.each<[string | undefined, string | undefined]>([
    ['O3-mini', 'openai'],
    ['o4-mini', 'openai'],
    ['claude-x', 'anthropic'],
    ['gemini-2.5-pro', 'google'],
    ['magistral-small-latest', 'mistral'],
    ['grok-4', 'xai'],
    ['deepseek-chat', 'deepseek'],
    ['command-r', undefined],
    ['qwen-max', undefined],
    ['gpt-oss:20b', undefined],
    ['deepseek-r1:8b', undefined],
    ['   ', undefined],
    [undefined, undefined],
  ])('%s -> %s', (id, provider) => {
    expect(inferProviderFromModelId(id)).toBe(provider);
  });

  it.each([
    ['ai21', 'AI21'],
    ['xai', 'xAI'],
    ['ollama', 'ollama'],
    ['OpenAI', 'OpenAI'],
    ['constructor', 'constructor'],
  ])('short label of %s', (id, label) => {
    expect(providerShortLabel(id)).toBe(label);
  });
});

describe('marks', () => {
  it.each<[string, boolean]>([
    ['gpt-5-mini', true],
    ['gpt-5.5', true],
    ['o1', true],
    ['O1', false],
    ['o1-pro', true],
    ['magistral-x', true],
    ['deepseek-reasoner', true],
    ['gpt-4o', false],
    ['', false],
  ])('reasoning %s -> %s', (id, expected) => {
    expect(isReasoningModel(id)).toBe(expected);
  });

  it.each<[string, string | undefined, boolean]>([
    ['gpt-4o', 'OpenAI', true],
    ['gpt-4o', 'deepseek', false],
    ['gpt-5.5', 'openai', false],
    ['grok-3', 'xai', true],
    ['gpt-4o', undefined, false],
  ])('web access %s / %s -> %s', (id, provider, expected) => {
    expect(isWebAccessModel(id, provider)).toBe(expected);
  });

  it('warns about exactly two models', () => {
    expect(getModelWarning('deepseek-reasoner')?.key).toBe('common:modelWarnings.deepseek-reasoner');
    expect(getModelWarning('gemini-2.5-pro')?.text).toMatch(/^Risk of truncation/);
    expect(getModelWarning('gpt-4o')).toBeUndefined();
    expect(getModelWarning('toString')).toBeUndefined();
  });
});
