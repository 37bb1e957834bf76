// Whether a session can start, as the readiness line says it.
import { LOCAL_PROVIDER_ID, type ModelEntry } from '@core/models/catalogue';

export type SessionReadinessState =
  'ready' | 'backendDown' | 'needModels' | 'checkingBackend' | 'preparing' | 'syncingModels';

export interface ReadinessInputs {
  /** null while the first health probe is out */
  backendAvailable: boolean | null;
  isStartupComplete: boolean;
  isSyncingModels: boolean;
  models: readonly Pick<ModelEntry, 'provider' | 'enabled'>[];
  /** providers with a key in memory */
  apiKeys: Partial<Record<string, string>>;
  /** whether the local model server answers; undefined while unknown */
  localModelServerAvailable?: boolean;
}

/** Enabled local models, whose use depends on the local model server alone. */
export function hasEnabledLocalModel(models: ReadinessInputs['models']): boolean {
  return models.some((m) => m.enabled && m.provider === LOCAL_PROVIDER_ID);
}

/** An enabled remote model whose provider has a key: a session can run on it. */
export function hasRunnableKeyedModel(models: ReadinessInputs['models'], apiKeys: ReadinessInputs['apiKeys']): boolean {
  return models.some((m) => m.enabled && m.provider !== LOCAL_PROVIDER_ID && !!apiKeys[m.provider]?.length);
}

/**
 * "ready" only when at least one model can actually run: an enabled remote model
 * with its provider's key, or an enabled local model with its server answering.
 */
export function sessionReadinessState(inputs: ReadinessInputs): SessionReadinessState {
  if (inputs.backendAvailable === null) return 'checkingBackend';
  if (inputs.backendAvailable === false) return 'backendDown';
  if (!inputs.isStartupComplete) return 'preparing';
  if (inputs.isSyncingModels) return 'syncingModels';
  if (hasRunnableKeyedModel(inputs.models, inputs.apiKeys)) return 'ready';
  if (!hasEnabledLocalModel(inputs.models)) return 'needModels';
  if (inputs.localModelServerAvailable === undefined) return 'preparing';
  return inputs.localModelServerAvailable ? 'ready' : 'needModels';
}
