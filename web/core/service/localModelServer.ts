// Whether the local model server answers, asked through the local service.
import { callService } from './http';
import type { ProviderModelsResponse } from './types';

const LOCAL_MODEL_PROBE_TIMEOUT_MS = 10_000;

/** True when the local model server lists at least one model; false on any failure. */
export async function probeLocalModelServer(): Promise<boolean> {
  try {
    const reply = await callService<Partial<ProviderModelsResponse> | null>({
      method: 'POST',
      path: '/llm_router/models/ollama',
      body: { api_key: null },
      timeoutMs: LOCAL_MODEL_PROBE_TIMEOUT_MS,
      context: 'api',
    });
    return Array.isArray(reply?.models) && reply.models.length > 0;
  } catch {
    return false;
  }
}
