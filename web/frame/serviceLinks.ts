// What the frame asks of the service client, in one place.
import { probeLocalBackendOnce } from '../service/address';
import { callService } from '../service/http';
import { restoreSession } from '../service/sessions';
import type { StrategySpecificState } from '../service/types';

export { probeLocalBackendOnce };

/** The service's list of strategies; the start-up sync only waits for its answer or failure. */
export function fetchStrategyList(): Promise<unknown> {
  return callService<unknown>({ method: 'GET', path: '/strategies', timeoutMs: 30_000, context: 'api' });
}

export function restoreSessionOnService(sessionId: string, strategyId: string, turns: Parameters<typeof restoreSession>[2], state?: unknown) {
  return restoreSession(sessionId, strategyId, turns, (state ?? null) as StrategySpecificState | null);
}
