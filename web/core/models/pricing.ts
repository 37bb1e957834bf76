// Built-in prices, euro formatting and the model option builders of the selects.
import { formatMoney } from '@core/localeFormat';
import { providerShortLabels, type ModelEntry } from './catalogue';
import prices from './modelPrices.json';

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

/**
 * Per 1,000 tokens in US dollars; ai21's rows are per 1,000,000 tokens. The one price table of the program:
 * the local service prices answers from its copy of the same file.
 */
export const modelPriceTable: Readonly<Record<string, Readonly<Record<string, PricePair>>>> = deepFreeze(
  prices.models as unknown as Record<string, Record<string, PricePair>>,
);

export const providerFallbackPrices: Readonly<Record<string, PricePair>> = deepFreeze(
  prices.providerFallbacks as unknown as Record<string, PricePair>,
);

const unknownProviderPrice = deepFreeze(prices.unknownProvider as unknown as PricePair);
const USD_TO_EUR = prices.usdToEur;
const perMillionTokens: readonly string[] = deepFreeze(prices.perMillionTokens);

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
  if (perMillionTokens.includes(provider)) {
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

/** Price line amount: the price of 1,000 tokens, as the language writes money. */
export function formatPricePer1k(costPerToken: number, language: string): string {
  return `${formatMoney(costPerToken * 1000, language)}/1k`;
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

/** Stable sort by price (Array.prototype.sort is stable). */
export function sortByAverageCost<T extends Pick<ModelEntry, 'id' | 'provider'>>(models: readonly T[]): T[] {
  return [...models].sort(
    (a, b) =>
      getModelPricing(a.id, a.provider).averageCostPerToken - getModelPricing(b.id, b.provider).averageCostPerToken,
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
    options.push({
      value: `${PROVIDER_OPTION_PREFIX}${provider}`,
      label: getProviderLabel(provider),
      isGroupHeader: true,
    });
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

export const modelSelectStyles: Readonly<{ grouped: ModelSelectStylePreset; plain: ModelSelectStylePreset }> =
  deepFreeze({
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
