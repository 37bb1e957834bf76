import { describe, expect, it } from 'vitest';
import { getModelDisplayName, modelCatalogue, type ModelEntry } from './catalogue';
import {
  buildGroupedModelOptions,
  buildModelOptionsByCost,
  formatCostEur,
  getModelPricing,
  getProviderLabel,
  modelPriceTable,
  providerFallbackPrices,
} from './pricing';

describe('formatCostEur', () => {
  it.each<[unknown, string]>([
    [12.345, '12,35'],
    [-2, '-2,00'],
    [1, '1,00'],
    [0.99999, '1,0000'],
    [0.0023, '0,0023'],
    [0.0001, '0,0001'],
    [0.00009999, '0,000100'],
    [0.00004, '0,000040'],
    [-0.00004, '-0,000040'],
    [1234.5, '1234,50'],
    [0, '0,0000'],
    [Number.NaN, '0,0000'],
    ['12', '0,0000'],
    [null, '0,0000'],
  ])('%s -> %s', (value, text) => {
    expect(formatCostEur(value)).toBe(text);
  });
});

describe('getModelPricing', () => {
  it.each<[string, string, number, number]>([
    ['gpt-4o', 'openai', 0.0000023, 0.0000092],
    ['gpt-5.5', 'openai', 0.0000046, 0.0000276],
    ['gpt-4o', 'OpenAI', 0.0000023, 0.0000092],
    ['GPT-4O', 'openai', 0.0000092, 0.0000276], // the id's case matters: fallback
    ['unlisted', 'anthropic', 0.00000276, 0.0000138],
    ['jamba-large', 'ai21', 0.00000184, 0.00000736],
    ['unlisted', 'ai21', 0.00000184, 0.00000736],
    ['x', 'somebody', 0.0000092, 0.0000276],
    ['gemma3:4b', 'OLLAMA', 0, 0],
  ])('%s under %s', (id, provider, inPrice, outPrice) => {
    const p = getModelPricing(id, provider);
    expect(p.costPerTokenIn).toBeCloseTo(inPrice, 12);
    expect(p.costPerTokenOut).toBeCloseTo(outPrice, 12);
    expect(p.averageCostPerToken).toBeCloseTo((inPrice + outPrice) / 2, 12);
  });

  it('holds a pair of finite amounts of at least zero in every row', () => {
    const pairs = [
      ...Object.values(modelPriceTable).flatMap((rows) => Object.values(rows)),
      ...Object.values(providerFallbackPrices),
    ];
    for (const pair of pairs) {
      expect(pair).toHaveLength(2);
      for (const amount of pair) expect(Number.isFinite(amount) && amount >= 0, String(pair)).toBe(true);
    }
  });

  it('prices every catalogue model from its own row', () => {
    const rows = Object.values(modelPriceTable).reduce((n, r) => n + Object.keys(r).length, 0);
    expect(rows).toBe(75);
    for (const m of modelCatalogue) {
      if (m.provider === 'ollama') continue;
      expect(Object.hasOwn(modelPriceTable[m.provider], m.id), m.id).toBe(true);
    }
  });

  it.each([
    ['OpenAI', 'OpenAI'],
    ['ai21', 'AI21 Labs'],
    ['ollama', 'Ollama'],
    ['acme', 'acme'],
  ])('label of %s', (id, label) => {
    expect(getProviderLabel(id)).toBe(label);
  });
});

describe('option builders', () => {
  const m = (id: string, provider: ModelEntry['provider'], name = id, enabled = true): ModelEntry => ({
    id,
    name,
    provider,
    enabled,
  });
  const label = (id: string, models: readonly ModelEntry[]) => getModelDisplayName(id, models);

  it('groups by provider label and orders by price inside a group', () => {
    const models = [
      m('gpt-4-turbo', 'openai', 'GPT-4 Turbo'),
      m('grok-4', 'xai', 'Grok 4'),
      m('gpt-4o-mini', 'openai', 'GPT-4o mini'),
      m('jamba-mini', 'ai21', 'Jamba Mini'),
      m('gemma3:4b', 'ollama', 'Gemma'),
      m('gpt-4o', 'openai', 'GPT-4o', false),
    ];
    expect(buildGroupedModelOptions(models, label).map((o) => o.value)).toEqual([
      '__provider__ai21',
      'jamba-mini',
      '__provider__openai',
      'gpt-4o-mini',
      'gpt-4-turbo',
      '__provider__xai',
      'grok-4',
    ]);
    expect(buildGroupedModelOptions(models, label)[0]).toEqual({
      value: '__provider__ai21',
      label: 'AI21 Labs',
      isGroupHeader: true,
    });
  });

  it('orders groups by label whatever the price order', () => {
    const models = [m('grok-3-mini', 'xai'), m('claude-opus-4-8', 'anthropic'), m('qwen-turbo', 'qwen')];
    expect(
      buildModelOptionsByCost(models, label)
        .filter((o) => o.isGroupHeader)
        .map((o) => o.label),
    ).toEqual(['Anthropic', 'Qwen', 'xAI']);
  });

  it('makes duplicate labels unique only in the grouped builder', () => {
    const models = [m('deepseek-a', 'deepseek', 'Same'), m('deepseek-b', 'deepseek', 'Same')];
    expect(
      buildGroupedModelOptions(models, label)
        .slice(1)
        .map((o) => o.label),
    ).toEqual(['Same (deepseek-a)', 'Same (deepseek-b)']);
    expect(
      buildModelOptionsByCost(models, label)
        .slice(1)
        .map((o) => o.label),
    ).toEqual(['Same', 'Same']);
  });

  it('gives nothing for local and disabled models only', () => {
    const models = [m('gemma3:4b', 'ollama'), m('gpt-4o', 'openai', 'GPT-4o', false)];
    expect(buildGroupedModelOptions(models, label)).toEqual([]);
    expect(buildModelOptionsByCost(models, label)).toEqual([]);
  });
});
