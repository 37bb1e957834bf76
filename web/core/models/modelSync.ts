// Pure rules of the model sync and of the settings start-up merge.
import {
  cohereDisplayName,
  isDeprecatedModelId,
  isDialogueCapableModel,
  keyedProviderIds,
  modelCatalogue,
  type KeyedProviderId,
  type ModelEntry,
  type ProviderId,
} from './catalogue';
import { normalizeSynthesisMode } from '@core/debate/modes';

export function normalizeOpenAIModelId(id: string): string {
  return id
    .replace(/-\d{4}-\d{2}-\d{2}/g, '')
    .replace(/-\d{4}$/, '')
    .replace(/-preview$/i, '')
    .replace(/-beta$/, '')
    .replace(/-latest$/, '');
}

export function isOpenAIChatModel(entry: Pick<ModelEntry, 'id' | 'provider'>): boolean {
  return entry.provider === 'openai' && (entry.id.startsWith('gpt-') || entry.id.startsWith('o1-'));
}

function capitaliseWords(text: string): string {
  return text.replace(/\b\w/g, (c) => c.toUpperCase());
}

const anthropicExactNames: Readonly<Record<string, string>> = {
  'claude-opus-4-8': 'Claude 4.8 Opus',
  'claude-opus-4-7': 'Claude 4.7 Opus',
  'claude-opus-4-6': 'Claude 4.6 Opus',
  'claude-sonnet-4-6': 'Claude 4.6 Sonnet',
};

const anthropicFamilyNames: ReadonlyArray<[string, string]> = [
  ['claude-3-5-sonnet', 'Claude 3.5 Sonnet'],
  ['claude-3-5-haiku', 'Claude 3.5 Haiku'],
  ['claude-3-opus', 'Claude 3 Opus'],
  ['claude-3-sonnet', 'Claude 3 Sonnet'],
  ['claude-3-haiku', 'Claude 3 Haiku'],
];

function openAIName(x: string): string {
  if (x.includes('gpt-4o')) return x.includes('mini') ? 'GPT-4o mini' : 'GPT-4o';
  if (x.includes('gpt-4-turbo')) return 'GPT-4 Turbo';
  if (x === 'gpt-4') return 'GPT-4';
  if (x.startsWith('gpt-4-')) return `GPT-4 (${capitaliseWords(x.slice('gpt-4-'.length).replace(/-/g, ' '))})`;
  if (x.includes('gpt-4')) return 'GPT-4';
  if (x.includes('gpt-3.5')) return 'GPT-3.5 Turbo';
  if (x.includes('o1-')) return x.includes('mini') ? 'O1 Mini' : 'O1';
  return x;
}

/** Display name given to a model that a provider lists and the list does not hold yet. */
export function nameForListedModel(x: string, provider: ProviderId): string {
  switch (provider) {
    case 'openai':
      return openAIName(x);
    case 'anthropic':
      if (Object.hasOwn(anthropicExactNames, x)) return anthropicExactNames[x];
      return anthropicFamilyNames.find(([part]) => x.includes(part))?.[1] ?? x;
    case 'google':
      return x.includes('gemini') ? x.replace(/^gemini-?/, 'Gemini ').replace(/-/g, ' ') : x;
    case 'mistral':
      return capitaliseWords(x.replace(/-/g, ' '));
    case 'xai':
      return x.includes('grok') ? capitaliseWords(x.replace(/-/g, ' ')) : x;
    case 'cohere':
      return cohereDisplayName(x);
    case 'qwen':
      return capitaliseWords(
        x
          .replace(/^qwen-?/i, 'Qwen ')
          .replace(/-instruct$/, '')
          .replace(/-a\d+b$/, ' (MoE)')
          .replace(/-/g, ' '),
      ).trim();
    default:
      return x;
  }
}

/** What each provider's request gave: a list of ids, or the failure. */
export type ProviderListOutcome = { ok: true; ids: string[] } | { ok: false; error: unknown };

export interface SyncInput {
  models: readonly ModelEntry[];
  /** Providers that had a key when the sync started. */
  keyedProviders: ReadonlySet<string>;
  /** Outcomes in order of arrival. */
  outcomes: ReadonlyArray<[KeyedProviderId, ProviderListOutcome]>;
  log?: (message: string) => void;
}

export interface SyncResult {
  models: ModelEntry[];
  removedUnfit: number;
}

/**
 * Merges the provider lists into the model list. A provider whose request failed or
 * whose list came back empty keeps its models exactly as they were.
 */
export function mergeProviderLists({ models, keyedProviders, outcomes, log = () => undefined }: SyncInput): SyncResult {
  const lists = new Map<KeyedProviderId, string[]>();
  const failed = new Set<string>();
  for (const [provider, outcome] of outcomes) {
    if (outcome.ok) lists.set(provider, outcome.ids);
    else failed.add(provider);
  }
  const keepAsIs = (provider: ProviderId) =>
    failed.has(provider) || lists.get(provider as KeyedProviderId)?.length === 0;

  const normalisedListed = new Map<ProviderId, Set<string>>();
  for (const [provider, ids] of lists) {
    normalisedListed.set(
      provider,
      new Set(
        ids.filter((id) => provider !== 'openai' || isOpenAIChatModel({ id, provider })).map(normalizeOpenAIModelId),
      ),
    );
  }

  const enabledFor = (entry: ModelEntry): boolean => {
    const list = lists.get(entry.provider as KeyedProviderId);
    if (!list) return keyedProviders.has(entry.provider) ? entry.enabled : false;
    if (list.includes(entry.id)) return true;
    if (isOpenAIChatModel(entry)) {
      return normalisedListed.get('openai')?.has(normalizeOpenAIModelId(entry.id)) ?? false;
    }
    return false;
  };

  const kept: ModelEntry[] = [];
  const keptOpenAIChat = new Set<string>();
  for (const entry of models) {
    if (entry.provider === 'ollama' || (keyedProviders.has(entry.provider) && keepAsIs(entry.provider))) {
      if (lists.get(entry.provider as KeyedProviderId)?.length === 0) {
        log(`[Settings] ${entry.provider}: empty list returned, keeping current state for ${entry.id}`);
      }
      kept.push(entry);
      if (isOpenAIChatModel(entry)) keptOpenAIChat.add(entry.id);
      continue;
    }
    if (isOpenAIChatModel(entry)) {
      const z = normalizeOpenAIModelId(entry.id);
      if (!normalisedListed.get('openai')?.has(z)) {
        log(`[Settings] Obsolete OpenAI model removed: ${entry.id} (normalized: ${z})`);
        continue;
      }
      if (keptOpenAIChat.has(z)) {
        log(`[Settings] OpenAI duplicate removed: ${entry.id} (normalized: ${z})`);
        continue;
      }
      keptOpenAIChat.add(z);
      kept.push({ ...entry, id: z, enabled: enabledFor(entry) });
      continue;
    }
    kept.push({ ...entry, enabled: enabledFor(entry) });
  }

  const presentIds = new Set(kept.map((m) => m.id));
  const additions: ModelEntry[] = [];
  for (const [provider, ids] of lists) {
    for (const x of ids) {
      const openAIChat = isOpenAIChatModel({ id: x, provider });
      const id = openAIChat ? normalizeOpenAIModelId(x) : x;
      if (presentIds.has(x) || (openAIChat && keptOpenAIChat.has(id))) continue;
      if (!isDialogueCapableModel({ id: x, provider })) {
        log(`[Settings] Model excluded (specialized or not suited for dialogue): ${x}`);
        continue;
      }
      const name = nameForListedModel(x, provider);
      additions.push({ id, name, provider, enabled: true, cost_per_token: 0.001, modelType: 'both' });
      presentIds.add(id);
      if (openAIChat) keptOpenAIChat.add(id);
      log(`[Settings] New model added: ${name} (${id})`);
    }
  }

  const all = [...kept, ...additions];
  const result = all.filter((m) => isDialogueCapableModel(m));
  return { models: result, removedUnfit: all.length - result.length };
}

/** Cheapest enabled remote model; missing costs count as 1, ties keep list order. */
export function cheapestSummaryModel(models: readonly ModelEntry[]): ModelEntry | undefined {
  const candidates = models.filter((m) => m.enabled && m.provider !== 'ollama');
  return [...candidates].sort((a, b) => (a.cost_per_token ?? 1) - (b.cost_per_token ?? 1))[0];
}

/** The summary model to set after a sync, or undefined to keep the current one. */
export function pickDefaultSummaryModel(models: readonly ModelEntry[], current: string | null): string | undefined {
  const cheapest = cheapestSummaryModel(models);
  if (!cheapest) return undefined;
  const valid = models.some((m) => m.enabled && m.provider !== 'ollama' && m.id === current);
  return current && valid ? undefined : cheapest.id;
}

const catalogueById = new Map(modelCatalogue.map((m) => [m.id, m]));

/** Start-up clean-up of a stored model list against the catalogue. */
export function mergeStoredModels(stored: unknown): ModelEntry[] {
  const list = Array.isArray(stored) ? (stored as ModelEntry[]) : [];
  const kept = list
    .filter((m) => m && typeof m.id === 'string' && !isDeprecatedModelId(m.id) && isDialogueCapableModel(m))
    .map((m) => {
      const row = catalogueById.get(m.id);
      return row ? { ...m, modelType: row.modelType, enabled: true } : { ...m };
    });
  const present = new Set(kept.map((m) => m.id));
  for (const row of modelCatalogue) if (!present.has(row.id)) kept.push({ ...row });
  return kept;
}

export function dropDeprecatedIds(ids: unknown): string[] {
  return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === 'string' && !isDeprecatedModelId(id)) : [];
}

/** Applies the start-up rules to a merged state (stored fields over the initial ones). */
export function normaliseMergedSettings<T extends Record<string, unknown>>(merged: T): T {
  const params = merged.synthesisGenerationParams;
  return {
    ...merged,
    isSyncingModels: false,
    apiKeys: {},
    models: mergeStoredModels(merged.models),
    selectedOrchestrationModels: dropDeprecatedIds(merged.selectedOrchestrationModels),
    defaultSynthesisModeId: normalizeSynthesisMode(merged.defaultSynthesisModeId),
    synthesisGenerationParams: params && typeof params === 'object' && !Array.isArray(params) ? params : {},
  };
}

export { keyedProviderIds };
