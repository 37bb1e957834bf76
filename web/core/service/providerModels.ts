import type { KeyedProviderId } from '@core/models/catalogue';
import { getApiBaseUrl } from './address';
import { isNormalizedError } from './errors';
import { callService } from './http';
import type { ProviderModelsResponse } from './types';

const PROVIDER_MODELS_TIMEOUT_MS = 90_000;

/** Providers whose model list the service fetches with the user's key. */
export type ModelListProvider = KeyedProviderId;

async function fetchProviderModels(provider: ModelListProvider, apiKey?: string | null): Promise<string[]> {
  const reply = await callService<Partial<ProviderModelsResponse> | null>({
    method: 'POST',
    path: `/llm_router/models/${provider}`,
    body: { api_key: apiKey ?? null },
    timeoutMs: PROVIDER_MODELS_TIMEOUT_MS,
    context: 'api',
  });
  const models = reply?.models;
  return Array.isArray(models) ? models.filter((id): id is string => typeof id === 'string') : [];
}

type ModelListFetcher = (apiKey?: string | null) => Promise<string[]>;

const modelsOf =
  (provider: ModelListProvider): ModelListFetcher =>
  (apiKey) =>
    fetchProviderModels(provider, apiKey);

export const getAvailableOpenAIModels = modelsOf('openai');
export const getAvailableAnthropicModels = modelsOf('anthropic');
export const getAvailableGoogleModels = modelsOf('google');
export const getAvailableXaiModels = modelsOf('xai');
export const getAvailableDeepseekModels = modelsOf('deepseek');
export const getAvailableQwenModels = modelsOf('qwen');
export const getAvailableMoonshotModels = modelsOf('moonshot');
export const getAvailableAI21Models = modelsOf('ai21');

export const getAvailableMistralModels: ModelListFetcher = (apiKey) => {
  console.log('[apiClient] getAvailableMistralModels POST', `${getApiBaseUrl()}/llm_router/models/mistral`);
  return fetchProviderModels('mistral', apiKey);
};

export const getAvailableCohereModels: ModelListFetcher = async (apiKey) => {
  try {
    return await fetchProviderModels('cohere', apiKey);
  } catch (error) {
    if (isNormalizedError(error) && error.code === 'errors.network') {
      throw new Error(`Impossible de joindre le backend (${getApiBaseUrl()}) pour récupérer les modèles Cohere.`, {
        cause: error,
      });
    }
    throw error;
  }
};

/** The ten fetchers by provider id. */
export const providerModelFetchers: Readonly<Record<ModelListProvider, ModelListFetcher>> = Object.freeze({
  openai: getAvailableOpenAIModels,
  anthropic: getAvailableAnthropicModels,
  google: getAvailableGoogleModels,
  mistral: getAvailableMistralModels,
  xai: getAvailableXaiModels,
  deepseek: getAvailableDeepseekModels,
  cohere: getAvailableCohereModels,
  qwen: getAvailableQwenModels,
  moonshot: getAvailableMoonshotModels,
  ai21: getAvailableAI21Models,
});
