// Model catalogue and provider vocabulary: constant data and pure functions only.

export type ProviderId =
  | 'openai'
  | 'anthropic'
  | 'google'
  | 'mistral'
  | 'xai'
  | 'deepseek'
  | 'cohere'
  | 'qwen'
  | 'moonshot'
  | 'ai21'
  | 'ollama';

/** Remote providers that need an API key, in the order keys are loaded. */
export const keyedProviderIds = Object.freeze([
  'openai',
  'anthropic',
  'google',
  'mistral',
  'xai',
  'deepseek',
  'cohere',
  'qwen',
  'moonshot',
  'ai21',
] as const);

export type KeyedProviderId = (typeof keyedProviderIds)[number];

export const LOCAL_PROVIDER_ID = 'ollama' as const;

export function isKeyedProviderId(value: unknown): value is KeyedProviderId {
  return typeof value === 'string' && (keyedProviderIds as readonly string[]).includes(value);
}

/** Short labels, used only in the list of providers whose key is missing before a run. */
export const providerShortLabels: Readonly<Record<KeyedProviderId, string>> = Object.freeze({
  openai: 'OpenAI',
  anthropic: 'Anthropic',
  google: 'Google',
  mistral: 'Mistral',
  xai: 'xAI',
  deepseek: 'DeepSeek',
  cohere: 'Cohere',
  qwen: 'Qwen',
  moonshot: 'Moonshot',
  ai21: 'AI21',
});

export function providerShortLabel(providerId: string): string {
  return Object.hasOwn(providerShortLabels, providerId)
    ? providerShortLabels[providerId as KeyedProviderId]
    : providerId;
}

export type ModelType = 'both' | 'dialogue';

export interface ModelEntry {
  id: string;
  name: string;
  provider: ProviderId;
  enabled: boolean;
  /** Relative cost, only used to pick the cheapest summary model; missing counts as 1. */
  cost_per_token?: number;
  modelType?: ModelType;
}

type Row = [id: string, name: string, provider: ProviderId, cost: number, type: ModelType];

const catalogueRows: Row[] = [
  ['gpt-5.5', 'GPT-5.5', 'openai', 0.005, 'both'],
  ['gpt-4-turbo', 'GPT-4 Turbo', 'openai', 0.01, 'dialogue'],
  ['gpt-4o', 'GPT-4o', 'openai', 0.005, 'both'],
  ['gpt-4o-mini', 'GPT-4o mini', 'openai', 0.00015, 'dialogue'],
  ['claude-opus-4-8', 'Claude 4.8 Opus', 'anthropic', 0.005, 'both'],
  ['claude-opus-4-7', 'Claude 4.7 Opus', 'anthropic', 0.005, 'both'],
  ['claude-opus-4-5-20251101', 'Claude 4.5 Opus (2025-11-01)', 'anthropic', 0.005, 'both'],
  ['claude-opus-4-6', 'Claude 4.6 Opus', 'anthropic', 0.005, 'both'],
  ['claude-sonnet-4-6', 'Claude 4.6 Sonnet', 'anthropic', 0.003, 'both'],
  ['claude-sonnet-4-5-20250929', 'Claude 4.5 Sonnet (2025-09-29)', 'anthropic', 0.003, 'both'],
  ['claude-haiku-4-5-20251001', 'Claude 4.5 Haiku (2025-10-01)', 'anthropic', 0.001, 'dialogue'],
  ['gemini-2.5-flash', 'Gemini 2.5 Flash', 'google', 0.0003, 'both'],
  ['gemini-2.5-flash-lite', 'Gemini 2.5 Flash Lite', 'google', 0.0001, 'dialogue'],
  ['gemini-2.5-pro', 'Gemini 2.5 Pro', 'google', 0.00125, 'both'],
  ['gemini-3.1-pro-preview', 'Gemini 3.1 Pro (preview)', 'google', 0.00125, 'both'],
  ['gemini-3-flash-preview', 'Gemini 3 Flash (preview)', 'google', 0.0003, 'both'],
  ['gemini-3.1-flash-lite-preview', 'Gemini 3.1 Flash-Lite (preview)', 'google', 0.00025, 'dialogue'],
  ['mistral-large-latest', 'Mistral Large', 'mistral', 0.0005, 'both'],
  ['mistral-medium-3-5', 'Mistral Medium 3.5', 'mistral', 0.0015, 'both'],
  ['mistral-medium', 'Mistral Medium', 'mistral', 0.0004, 'both'],
  ['mistral-small-latest', 'Mistral Small', 'mistral', 0.00003, 'dialogue'],
  ['magistral-small-latest', 'Magistral Small (reasoning)', 'mistral', 0.001, 'dialogue'],
  ['magistral-medium-latest', 'Magistral Medium (reasoning)', 'mistral', 0.002, 'both'],
  ['grok-3-mini', 'Grok 3 Mini', 'xai', 0.0002, 'dialogue'],
  ['grok-3', 'Grok 3', 'xai', 0.001, 'both'],
  ['grok-4', 'Grok 4', 'xai', 0.003, 'both'],
  ['grok-4-1-fast-reasoning', 'Grok 4.1 Fast', 'xai', 0.0002, 'both'],
  ['grok-4.20-0309-reasoning', 'Grok 4.20', 'xai', 0.002, 'both'],
  ['deepseek-v4-flash', 'DeepSeek V4 Flash', 'deepseek', 0.00014, 'dialogue'],
  ['deepseek-v4-pro', 'DeepSeek V4 Pro', 'deepseek', 0.00174, 'both'],
  ['deepseek-chat', 'DeepSeek Chat V3.2', 'deepseek', 0.00014, 'both'],
  ['deepseek-reasoner', 'DeepSeek Reasoner V3.2', 'deepseek', 0.00055, 'both'],
  ['command-r', 'Command R', 'cohere', 0.0005, 'dialogue'],
  ['command-r-plus', 'Command R+', 'cohere', 0.003, 'dialogue'],
  ['command-r7b', 'Command R 7B', 'cohere', 0.0003, 'dialogue'],
  ['command-a-03-2025', 'Command A', 'cohere', 0.0025, 'both'],
  ['qwen-max', 'Qwen Max', 'qwen', 0.0064, 'dialogue'],
  ['qwen-plus', 'Qwen Plus', 'qwen', 0.0012, 'both'],
  ['qwen-turbo', 'Qwen Turbo', 'qwen', 0.0002, 'dialogue'],
  ['qwen3-235b-a22b', 'Qwen3 235B (MoE)', 'qwen', 0.0024, 'both'],
  ['qwen3-32b', 'Qwen3 32B', 'qwen', 0.0016, 'both'],
  ['qwen3-30b-a3b', 'Qwen3 30B (MoE)', 'qwen', 0.0006, 'both'],
  ['qwen3-14b', 'Qwen3 14B', 'qwen', 0.0006, 'dialogue'],
  ['qwen2.5-72b-instruct', 'Qwen2.5 72B', 'qwen', 0.0012, 'both'],
  ['jamba-large', 'Jamba Large', 'ai21', 0.002, 'dialogue'],
  ['jamba-mini', 'Jamba Mini', 'ai21', 0.0002, 'dialogue'],
  ['kimi-k2.6', 'Kimi K2.6', 'moonshot', 0.004, 'both'],
  ['kimi-k2.5', 'Kimi K2.5', 'moonshot', 0.004, 'both'],
  ['gemma3:4b', 'Gemma 3 4B (Ollama)', 'ollama', 0, 'dialogue'],
];

/** The built-in list; the settings store starts from a copy of it. */
export const modelCatalogue: readonly Readonly<ModelEntry>[] = Object.freeze(
  catalogueRows.map(([id, name, provider, cost_per_token, modelType]) =>
    Object.freeze({ id, name, provider, enabled: true, cost_per_token, modelType }),
  ),
);

const catalogueEntries: ReadonlyMap<string, Readonly<ModelEntry>> = new Map(modelCatalogue.map((m) => [m.id, m]));

/** Retired model id -> successor, or null when the model is dropped without one. */
export const deprecatedModelReplacements: Readonly<Record<string, string | null>> = Object.freeze({
  'gemini-1.5-pro': 'gemini-2.5-pro',
  'gemini-1.5-pro-latest': 'gemini-2.5-pro',
  'gemini-1.0-pro': 'gemini-2.5-pro',
  'gemini-pro': 'gemini-2.5-pro',
  'gemini-1.5-flash': 'gemini-2.5-flash',
  'gemini-1.5-flash-latest': 'gemini-2.5-flash',
  'gemini-3-pro': 'gemini-2.5-pro',
  'gemini-3-flash-preview': 'gemini-2.5-flash',
  'grok-beta': 'grok-4',
  'grok-2': 'grok-4',
  'grok-2-1212': 'grok-4',
  'mistral-tiny': null,
  'mixtral-8x7b': null,
  'claude-opus-4-20250514': 'claude-opus-4-8',
  'claude-opus-4-1-20250805': 'claude-opus-4-8',
  'claude-sonnet-4-20250514': 'claude-sonnet-4-5-20250929',
  'claude-haiku-4-20250307': 'claude-haiku-4-5-20251001',
  codellama: null,
  'llama3.2': null,
});

export const deprecatedModelIds: ReadonlySet<string> = new Set(Object.keys(deprecatedModelReplacements));

export function isDeprecatedModelId(id: string): boolean {
  return deprecatedModelIds.has(id);
}

export const excludedModelKeywords = Object.freeze([
  'vision',
  'image',
  'audio',
  'whisper',
  'tts',
  'tts-1',
  'tts-2',
  'embedding',
  'ada',
  'babbage',
  'curie',
  'davinci',
  'dall-e',
  'moderation',
  'instruct',
  'function',
  'fine-tune',
  'ft-',
  'text-embedding',
  'text-search',
  'code-search',
  'robotics',
  'computer',
]);

export const cohereModelNames: Readonly<Record<string, string>> = Object.freeze({
  command: 'Command',
  'command-light': 'Command Light',
  'command-r': 'Command R',
  'command-r-plus': 'Command R+',
  'command-r7b': 'Command R 7B',
  'command-r7b-12-2024': 'Command R 7B',
  'cohere-command': 'Command',
  'cohere-command-light': 'Command Light',
  'cohere-command-r': 'Command R',
  'cohere-command-r-plus': 'Command R+',
  'cohere-command-r7b': 'Command R 7B',
});

export const modelIdAcronyms: Readonly<Record<string, string>> = Object.freeze({
  gpt: 'GPT',
  api: 'API',
  llm: 'LLM',
});

export const webAccessModelIds: Readonly<Partial<Record<ProviderId, readonly string[]>>> = Object.freeze({
  openai: Object.freeze(['gpt-4o', 'gpt-4o-mini']),
  google: Object.freeze([
    'gemini-2.5-flash',
    'gemini-2.5-flash-lite',
    'gemini-2.5-pro',
    'gemini-3.1-pro-preview',
    'gemini-3-flash-preview',
    'gemini-3.1-flash-lite-preview',
  ]),
  anthropic: Object.freeze([
    'claude-opus-4-8',
    'claude-opus-4-7',
    'claude-opus-4-5-20251101',
    'claude-opus-4-6',
    'claude-sonnet-4-6',
    'claude-sonnet-4-5-20250929',
    'claude-haiku-4-5-20251001',
  ]),
  mistral: Object.freeze(['mistral-large-latest', 'mistral-medium', 'mistral-medium-3-5']),
  xai: Object.freeze(['grok-3-mini', 'grok-3', 'grok-4', 'grok-4-1-fast-reasoning', 'grok-4.20-0309-reasoning']),
});

export const reasoningModelIds: ReadonlySet<string> = new Set([
  'o1-mini',
  'o1',
  'o1-preview',
  'gpt-5.5',
  'gpt-5',
  'gpt-5.1',
  'gpt-5.1-chat',
  'grok-4-1-fast-reasoning',
  'grok-4.20-0309-reasoning',
  'claude-opus-4-8',
  'claude-opus-4-7',
  'claude-opus-4-5-20251101',
  'claude-opus-4-6',
  'claude-sonnet-4-6',
  'claude-sonnet-4-5-20250929',
  'claude-haiku-4-5-20251001',
  'gemini-2.5-pro',
  'gemini-2.5-flash',
  'gemini-2.5-flash-lite',
  'deepseek-v4-pro',
  'deepseek-reasoner',
  'magistral-small-latest',
  'magistral-medium-latest',
]);

/** Models with a usage warning: translation key and its en-US text. */
export const modelWarnings: Readonly<Record<string, { key: string; text: string }>> = Object.freeze({
  'deepseek-reasoner': Object.freeze({
    key: 'common:modelWarnings.deepseek-reasoner',
    text: 'Very long responses (~16k tokens). Best 2-5 turns, may saturate after 6 turns.',
  }),
  'gemini-2.5-pro': Object.freeze({
    key: 'common:modelWarnings.gemini-2.5-pro',
    text: 'Risk of truncation after 6-8 turns with verbose models. Stable 15+ turns with standard models.',
  }),
});

export function getModelWarning(modelId: string | null | undefined): { key: string; text: string } | undefined {
  return modelId && Object.hasOwn(modelWarnings, modelId) ? modelWarnings[modelId] : undefined;
}

function capitaliseWords(text: string): string {
  return text.replace(/\b\w/g, (c) => c.toUpperCase());
}

function formatHead(head: string): string {
  const lower = head.toLowerCase();
  return Object.hasOwn(modelIdAcronyms, lower) ? modelIdAcronyms[lower] : capitaliseWords(head);
}

export function formatModelId(id: string): string {
  if (!id) return id;
  const dash = id.indexOf('-');
  if (dash < 0) return formatHead(id);
  const head = id.slice(0, dash);
  const rest = id.slice(dash + 1).replace(/-/g, ' ');
  return `${formatHead(head)}-${capitaliseWords(rest)}`;
}

function cohereRow(id: string): string | undefined {
  return Object.hasOwn(cohereModelNames, id) ? cohereModelNames[id] : undefined;
}

function isCohereStyleId(id: string): boolean {
  return id.startsWith('command') || id.startsWith('cohere-');
}

export function cohereDisplayName(id: string): string {
  const direct = cohereRow(id);
  if (direct !== undefined) return direct;
  if (isCohereStyleId(id)) {
    const bare = cohereRow(id.replace(/^cohere-/, ''));
    if (bare !== undefined) return bare;
  }
  return formatModelId(id);
}

function gptTouch(text: string): string {
  return text.toLowerCase().startsWith('gpt') ? `GPT${text.slice(3)}` : text;
}

const namedEntry = (entry: Pick<ModelEntry, 'name'> | undefined, modelId: string): string | undefined =>
  entry && entry.name && entry.name !== modelId && entry.name !== modelId.replace(/^cohere-/, '')
    ? entry.name
    : undefined;

export function getModelDisplayName(modelId: string | null | undefined, models?: readonly ModelEntry[] | null): string {
  if (!modelId) return modelId ?? '';
  // A catalogue model keeps the catalogue's name when the list no longer holds it
  // (a sync without that provider's key drops its models): one name on every screen.
  const named =
    namedEntry(
      models?.find((m) => m.id === modelId),
      modelId,
    ) ?? namedEntry(catalogueEntries.get(modelId), modelId);
  if (named !== undefined) return gptTouch(named);
  const text = isCohereStyleId(modelId) ? cohereDisplayName(modelId) : (cohereRow(modelId) ?? formatModelId(modelId));
  return gptTouch(text);
}

export function getModelDisplayNameUnique(
  modelId: string | null | undefined,
  models?: readonly ModelEntry[] | null,
): string {
  if (!modelId || !models || models.length === 0) return getModelDisplayName(modelId, models);
  const text = getModelDisplayName(modelId, models);
  let same = 0;
  for (const m of models) {
    if (getModelDisplayName(m.id, models) === text) same += 1;
  }
  return same > 1 ? `${text} (${modelId})` : text;
}

function hasExcludedKeyword(lowerId: string): boolean {
  return excludedModelKeywords.some((k) => lowerId.includes(k));
}

export function isDialogueCapableModel(entry: Pick<ModelEntry, 'id' | 'provider'>): boolean {
  const lowerId = entry.id.toLowerCase();
  switch (entry.provider) {
    case 'ollama':
      return true;
    case 'openai':
      if (hasExcludedKeyword(lowerId)) return false;
      return entry.id.startsWith('gpt-') || entry.id.startsWith('o1-');
    case 'google':
    case 'anthropic':
    case 'mistral':
    case 'xai':
    case 'qwen':
      return !hasExcludedKeyword(lowerId);
    default:
      return true;
  }
}

const providerPrefixes: ReadonlyArray<[readonly string[], ProviderId]> = [
  [['gpt-', 'o1', 'o3', 'o4'], 'openai'],
  [['claude-'], 'anthropic'],
  [['gemini-'], 'google'],
  [['mistral-', 'magistral-'], 'mistral'],
  [['grok-'], 'xai'],
  [['deepseek-'], 'deepseek'],
];

/**
 * Guesses the provider from the id's prefix; Cohere, Qwen, Moonshot, AI21 and local ids are never guessed.
 * A name with a ":" tag is a local model's, whatever prefix it shares with a cloud id (gpt-oss:20b).
 */
export function inferProviderFromModelId(modelId: string | null | undefined): ProviderId | undefined {
  if (!modelId || modelId.trim() === '' || modelId.includes(':')) return undefined;
  const lower = modelId.toLowerCase();
  for (const [prefixes, provider] of providerPrefixes) {
    if (prefixes.some((p) => lower.startsWith(p))) return provider;
  }
  return undefined;
}

export function isWebAccessModel(modelId: string, providerId: string | null | undefined): boolean {
  if (!providerId) return false;
  const lower = providerId.toLowerCase();
  if (!Object.hasOwn(webAccessModelIds, lower)) return false;
  return webAccessModelIds[lower as ProviderId]?.includes(modelId) ?? false;
}

export function isReasoningModel(modelId: string | null | undefined): boolean {
  if (!modelId) return false;
  if (reasoningModelIds.has(modelId)) return true;
  const lower = modelId.toLowerCase();
  return lower.startsWith('o1-') || lower.startsWith('gpt-5') || lower.startsWith('magistral-');
}
