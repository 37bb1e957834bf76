import type { SessionSnapshot } from '@core/sessions/types';
import { normalizeError } from './errors';
import { callService, serviceHttp } from './http';
import type { RestoreSessionRequest, RestoreSessionResponse, StrategySpecificState, Turn } from './types';

export const SESSION_CALL_TIMEOUT_MS = 90_000;

export async function restoreSession(
  sessionId: string,
  strategyId: string,
  turns: Turn[],
  strategySpecificState?: StrategySpecificState | null,
): Promise<RestoreSessionResponse> {
  const body: RestoreSessionRequest = { session_id: sessionId, strategy_id: strategyId, turns };
  // Without a state the service rebuilds one from the turns.
  if (strategySpecificState) body.strategy_specific_state = strategySpecificState;
  console.log('[apiClient] restoreSession', sessionId, strategyId, `${turns.length} turn(s)`);
  return callService<RestoreSessionResponse>({
    method: 'POST',
    path: '/orchestrator/restore-session',
    body,
    timeoutMs: SESSION_CALL_TIMEOUT_MS,
    context: 'orchestration',
  });
}

export const backendApi = {
  /**
   * Mirrors a saved snapshot on the service; with `turnsFrom`, the snapshot's
   * turns are those from that position on, after the ones the service holds.
   * Rejects with the request object's error (its `response` when there was one).
   */
  async saveSessionSnapshot(sessionId: string, snapshot: SessionSnapshot, turnsFrom?: number): Promise<unknown> {
    const query = turnsFrom === undefined ? '' : `?turns_from=${turnsFrom}`;
    try {
      const response = await serviceHttp.post(`/sessions/${encodeURIComponent(sessionId)}/snapshot${query}`, snapshot);
      return response.data;
    } catch (error) {
      const status = (error as { response?: { status?: number } }).response?.status;
      console.warn('[apiClient] saveSessionSnapshot failed:', sessionId, status ?? normalizeError(error).rawMessage);
      throw error;
    }
  },
};
