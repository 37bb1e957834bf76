// Built-in prices, euro formatting and the model option builders of the selects.
import { providerShortLabels, type ModelEntry } from './catalogue';

export interface ModelPricing {
  costPerTokenIn: number;
  costPerTokenOut: number;
  averageCostPerToken: number;
}

type PricePair = readonly [input: number, output: number];

function deepFreeze<T>(value: T): T {
  if (value && typeof value === 'object') {
    for (const inner of Object.values(value)) deepFreeze(inner);
    Object.freeze(value);
  }
  return value;
}

/** Per 1,000 tokens in US dollars; ai21's rows are per 1,000,000 tokens. */
export const modelPriceTable: Readonly<Record<string, Readonly<Record<string, PricePair>>>> = deepFreeze({
  openai: {
    'gpt-4-turbo': [0.01, 0.03],
    'gpt-4o': [0.0025, 0.01],
    'gpt-4o-mini': [0.00015, 0.0006],
    'gpt-5-nano': [0.00005, 0.0004],
    'gpt-4.1-mini': [0.0004, 0.0016],
    'gpt-5-mini': [0.00025, 0.002],
    'gpt-5.5': [0.005, 0.03],
    'gpt-5': [0.005, 0.015],
    'gpt-5.1': [0.005, 0.015],
    'gpt-5.1-chat': [0.005, 0.015],
    'gpt-5.4': [0.005, 0.015],
  },
  anthropic: {
    'claude-3-opus': [0.015, 0.075],
    'claude-3-sonnet': [0.003, 0.015],
    'claude-3-haiku': [0.00025, 0.00125],
    'claude-opus-4-8': [0.005, 0.025],
    'claude-opus-4-7': [0.005, 0.025],
    'claude-opus-4-20250514': [0.015, 0.075],
    'claude-opus-4-1-20250805': [0.015, 0.075],
    'claude-opus-4-5-20251101': [0.005, 0.025],
    'claude-opus-4-6': [0.005, 0.025],
    'claude-sonnet-4-6': [0.003, 0.015],
    'claude-sonnet-4-20250514': [0.003, 0.015],
    'claude-sonnet-4-5-20250929': [0.003, 0.015],
    'claude-haiku-4-20250307': [0.001, 0.005],
    'claude-haiku-4-5-20251001': [0.001, 0.005],
  },
  google: {
    'gemini-pro': [0.00125, 0.01],
    'gemini-1.5-pro': [0.00125, 0.005],
    'gemini-1.5-flash': [0.000075, 0.0003],
    'gemini-2.5-pro': [0.00125, 0.01],
    'gemini-2.5-flash': [0.0003, 0.0025],
    'gemini-2.5-flash-lite': [0.0001, 0.0004],
    'gemini-3.1-pro-preview': [0.00125, 0.01],
    'gemini-3-flash-preview': [0.0003, 0.0025],
    'gemini-3.1-flash-lite-preview': [0.00025, 0.0015],
    'gemini-3-pro-preview': [0.00125, 0.01],
    'gemini-3-pro-image-preview': [0.00125, 0.01],
    'gemini-3-pro': [0.00125, 0.01],
  },
  mistral: {
    'mistral-tiny': [0.0001, 0.0003],
    'mistral-small-latest': [0.00003, 0.00011],
    'mistral-medium': [0.0004, 0.002],
    'mistral-medium-3-5': [0.0015, 0.0075],
    'mistral-large-latest': [0.0005, 0.0015],
    'mixtral-8x7b': [0.00024, 0.00072],
    'magistral-small-latest': [0.001, 0.003],
    'magistral-medium-latest': [0.002, 0.005],
  },
  xai: {
    'grok-beta': [0.001, 0.003],
    'grok-2': [0.001, 0.003],
    'grok-2-1212': [0.001, 0.003],
    'grok-3': [0.001, 0.003],
    'grok-3-mini': [0.0002, 0.0006],
    'grok-4': [0.003, 0.015],
    'grok-4-1-fast-reasoning': [0.0002, 0.0005],
    'grok-4-1-fast-non-reasoning': [0.0002, 0.0005],
    'grok-4.20-0309-reasoning': [0.002, 0.006],
    'grok-4.20-0309-non-reasoning': [0.002, 0.006],
  },
  deepseek: {
    'deepseek-v4-flash': [0.00014, 0.00028],
    'deepseek-v4-pro': [0.00174, 0.00348],
    'deepseek-chat': [0.00014, 0.00028],
    'deepseek-reasoner': [0.00055, 0.0022],
  },
  cohere: {
    'command-r': [0.0005, 0.0015],
    'command-r-plus': [0.003, 0.015],
    'command-r7b': [0.0003, 0.0006],
    'command-a-03-2025': [0.0025, 0.01],
  },
  qwen: {
    'qwen-turbo': [0.00005, 0.0002],
    'qwen3-14b': [0.00015, 0.0006],
    'qwen3-30b-a3b': [0.00015, 0.0006],
    'qwen-plus': [0.0004, 0.0012],
    'qwen3-32b': [0.0004, 0.0016],
    'qwen2.5-72b-instruct': [0.0012, 0.0012],
    'qwen3-235b-a22b': [0.0006, 0.0024],
    'qwen-max': [0.0016, 0.0064],
  },
  moonshot: {
    'kimi-k2.6': [0.00095, 0.004],
    'kimi-k2.5': [0.00095, 0.004],
  },
  ai21: {
    'jamba-large': [2, 8],
    'jamba-mini': [0.2, 0.4],
  },
});

export const providerFallbackPrices: Readonly<Record<string, PricePair>> = deepFreeze({
  openai: [0.01, 0.03],
  anthropic: [0.003, 0.015],
  google: [0.0005, 0.0015],
  mistral: [0.0002, 0.0006],
  xai: [0.001, 0.003],
  deepseek: [0.00014, 0.00028],
  cohere: [0.001, 0.002],
  qwen: [0.0004, 0.0012],
  moonshot: [0.001, 0.003],
  ai21: [2, 8],
  ollama: [0, 0],
});

const unknownProviderPrice: PricePair = [0.01, 0.03];
const USD_TO_EUR = 0.92;

export function getModelPricing(modelId: string, providerId: string): ModelPricing {
  const provider = (providerId ?? '').toLowerCase();
  let pair: PricePair = unknownProviderPrice;
  if (provider === 'ollama') {
    pair = [0, 0];
  } else if (Object.hasOwn(modelPriceTable, provider)) {
    const rows = modelPriceTable[provider];
    pair = Object.hasOwn(rows, modelId) ? rows[modelId] : providerFallbackPrices[provider];
  }
  let [input, output] = pair;
  if (provider === 'ai21') {
    input /= 1000;
    output /= 1000;
  }
  const costPerTokenIn = (input / 1000) * USD_TO_EUR;
  const costPerTokenOut = (output / 1000) * USD_TO_EUR;
  return { costPerTokenIn, costPerTokenOut, averageCostPerToken: (costPerTokenIn + costPerTokenOut) / 2 };
}

/** Euro amount with a decimal comma; more decimals for small amounts. No currency sign. */
export function formatCostEur(value: unknown): string {
  if (typeof value !== 'number' || Number.isNaN(value) || value === 0) return '0,0000';
  const abs = Math.abs(value);
  const decimals = abs >= 1 ? 2 : abs >= 0.0001 ? 4 : 6;
  return value.toFixed(decimals).replace('.', ',');
}

/** Price line amount: the price of 1,000 tokens. */
export function formatPricePer1k(costPerToken: number): string {
  return `${formatCostEur(costPerToken * 1000)}/1k`;
}

// Everywhere but the missing-key list, ai21 is written in full and the local provider is named.
const providerLabels: Readonly<Record<string, string>> = Object.freeze({
  ...providerShortLabels,
  ai21: 'AI21 Labs',
  ollama: 'Ollama',
});

export function getProviderLabel(providerId: string): string {
  const lower = (providerId ?? '').toLowerCase();
  return Object.hasOwn(providerLabels, lower) ? providerLabels[lower] : providerId;
}

export function compareProviderLabels(a: string, b: string): number {
  return getProviderLabel(a).localeCompare(getProviderLabel(b));
}

export const PROVIDER_OPTION_PREFIX = '__provider__';

export function isProviderHeaderValue(value: string | null | undefined): boolean {
  return typeof value === 'string' && value.startsWith(PROVIDER_OPTION_PREFIX);
}

export interface ModelSelectOption {
  value: string;
  label: string;
  isGroupHeader?: true;
}

export type ModelLabelFn = (modelId: string, models: readonly ModelEntry[]) => string;

function offeredForOptions(models: readonly ModelEntry[]): ModelEntry[] {
  return models.filter((m) => m.enabled !== false && m.provider !== 'ollama');
}

function averageCost(m: ModelEntry): number {
  return getModelPricing(m.id, m.provider).averageCostPerToken;
}

/** Stable sort by price (Array.prototype.sort is stable). */
export function sortByAverageCost<T extends Pick<ModelEntry, 'id' | 'provider'>>(models: readonly T[]): T[] {
  return [...models].sort(
    (a, b) => getModelPricing(a.id, a.provider).averageCostPerToken - getModelPricing(b.id, b.provider).averageCostPerToken,
  );
}

/** Groups by provider in order of first appearance, then orders the groups by label. */
export function groupByProvider<T extends Pick<ModelEntry, 'provider'>>(models: readonly T[]): Array<[string, T[]]> {
  const groups = new Map<string, T[]>();
  for (const m of models) {
    const group = groups.get(m.provider);
    if (group) group.push(m);
    else groups.set(m.provider, [m]);
  }
  return [...groups.entries()].sort(([a], [b]) => compareProviderLabels(a, b));
}

function emitOptions(
  groups: Array<[string, ModelEntry[]]>,
  models: readonly ModelEntry[],
  labelOf: ModelLabelFn,
): ModelSelectOption[] {
  const options: ModelSelectOption[] = [];
  for (const [provider, group] of groups) {
    options.push({ value: `${PROVIDER_OPTION_PREFIX}${provider}`, label: getProviderLabel(provider), isGroupHeader: true });
    for (const m of group) options.push({ value: m.id, label: labelOf(m.id, models) });
  }
  return options;
}

export function buildGroupedModelOptions(models: readonly ModelEntry[], labelOf: ModelLabelFn): ModelSelectOption[] {
  const groups = groupByProvider(offeredForOptions(models)).map(
    ([provider, group]) => [provider, sortByAverageCost(group)] as [string, ModelEntry[]],
  );
  const options = emitOptions(groups, models, labelOf);
  const counts = new Map<string, number>();
  for (const o of options) if (!o.isGroupHeader) counts.set(o.label, (counts.get(o.label) ?? 0) + 1);
  return options.map((o) =>
    !o.isGroupHeader && (counts.get(o.label) ?? 0) > 1 ? { ...o, label: `${o.label} (${o.value})` } : o,
  );
}

export function buildModelOptionsByCost(models: readonly ModelEntry[], labelOf: ModelLabelFn): ModelSelectOption[] {
  return emitOptions(groupByProvider(sortByAverageCost(offeredForOptions(models))), models, labelOf);
}

export interface ModelSelectStylePreset {
  triggerClassName: string;
  optionClassName: string;
  groupHeaderClassName?: string;
  chevronClassName: string;
  activeOptionBackground: string;
  triggerStyle?: { backgroundColor: string };
  dropdownStyle: { backgroundColor: string };
  dropdownMinWidth: string;
}

const selectText = 'text-xs font-next-turn-select tracking-normal';

export const modelSelectStyles: Readonly<{ grouped: ModelSelectStylePreset; plain: ModelSelectStylePreset }> = deepFreeze({
  grouped: {
    triggerClassName: selectText,
    optionClassName: selectText,
    groupHeaderClassName: 'text-xs font-next-turn-select font-bold',
    chevronClassName: 'text-[#50475e]',
    activeOptionBackground: '#e0dee1',
    dropdownStyle: { backgroundColor: '#ffffff' },
    dropdownMinWidth: '220px',
  },
  plain: {
    triggerClassName: selectText,
    optionClassName: selectText,
    chevronClassName: 'text-[#50475e]',
    activeOptionBackground: '#e0dee1',
    triggerStyle: { backgroundColor: '#ffffff' },
    dropdownStyle: { backgroundColor: '#ffffff' },
    dropdownMinWidth: '220px',
  },
});
