// Test helpers: fresh copies of the session modules over a fresh database, and turns.
import { IDBFactory } from 'fake-indexeddb';
import { vi } from 'vitest';
import type { Turn } from '@core/service/types';
import type { SessionSnapshot } from '@core/sessions/types';

/**
 * Reloads the session modules so that the stores read local storage again and the
 * adapter opens a new database. `withDatabase: false` makes IndexedDB unavailable.
 */
export async function loadSessionModules({ withDatabase = true } = {}) {
  vi.resetModules();
  (globalThis as { indexedDB?: IDBFactory }).indexedDB = withDatabase ? new IDBFactory() : undefined;
  const adapter = await import('@core/sessions/sessionStorageAdapter');
  const codec = await import('@core/sessions/storageCodec');
  const store = await import('./useSessionStore');
  const loaders = await import('./sessionLoaders');
  const orchestration = await import('./useOrchestrationStore');
  const metrics = await import('./useMetricsStore');
  const migration = await import('./migration');
  const usage = await import('@core/sessions/storageUsage');
  const miniCache = await import('@core/sessions/turnsMiniCache');
  const metricMaths = await import('@core/sessions/metrics');
  return {
    ...adapter,
    ...codec,
    ...store,
    ...loaders,
    ...orchestration,
    ...metrics,
    ...metricMaths,
    ...migration,
    ...usage,
    ...miniCache,
  };
}

export function makeTurn(
  index: number,
  opts: { text?: string; model?: string; cost?: number; analysis?: boolean } = {},
): Turn {
  const model = opts.model ?? 'gpt-4o';
  return {
    turn_index: index,
    turn_id: `t${index}`,
    strategy_id: 'cross_dialogue_adaptive',
    strategy_params: opts.analysis
      ? { action: 'generate_synthesis', synthesis_model_id: model, synthesis_text: 'analysis' }
      : { action: 'continue', selected_models: [model] },
    cycles: [
      {
        index: 0,
        steps: [
          {
            step_type: 'generate',
            executor: 'llm',
            model_ids: [model],
            prompt_frame_id: null,
            output_payload: {
              outputs: [
                {
                  model_id: model,
                  response_text: opts.text ?? `answer ${index}`,
                  tokens_in: 100,
                  tokens_out: 50,
                  latency_ms: 1000,
                  cost_eur: opts.cost ?? 0.01,
                },
              ],
            },
          },
        ],
      },
    ],
  };
}

export function makeSnapshot(id: string, turns: Turn[], extra: Partial<SessionSnapshot> = {}): SessionSnapshot {
  return {
    id,
    title: `Session ${id}`,
    createdAt: '2025-01-01T00:00:00.000Z',
    updatedAt: '2025-01-01T00:00:00.000Z',
    strategyId: 'cross_dialogue_adaptive',
    tokens_total: 150 * turns.length,
    tokens_in: 100 * turns.length,
    tokens_out: 50 * turns.length,
    cost_total: 0.01 * turns.length,
    latency_total: 1000 * turns.length,
    tokens_per_model: { 'gpt-4o': 150 * turns.length },
    cost_per_model: {},
    latency_per_model: {},
    turnCount: turns.filter((t) => t.strategy_params?.action !== 'generate_synthesis').length,
    turns,
    config: { selectedModels: ['gpt-4o', 'claude-sonnet-4-6'], initialPrompt: 'Is it?' },
    ...extra,
  };
}

export function quotaError(): DOMException {
  return new DOMException('The quota has been exceeded.', 'QuotaExceededError');
}

/** Lets pending promise callbacks and zero-delay work run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
}

/** Empty storages, restored mocks and a quiet console for each test. */
export function resetStorageAndConsole(): void {
  localStorage.clear();
  sessionStorage.clear();
  vi.restoreAllMocks();
  for (const level of ['warn', 'error', 'info', 'debug'] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
}
