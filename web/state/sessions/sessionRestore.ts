// A session call that survives a restarted service: on a 404 the session is
// given back from the browser's storage and the call runs once more.
import { isAbortError, isNormalizedError } from '@core/service/errors';
import { callService } from '@core/service/http';
import { restoreSession, SESSION_CALL_TIMEOUT_MS } from '@core/service/sessions';
import type { DeleteLastTurnResponse, StrategySpecificState } from '@core/service/types';
import { sessionStorageAdapter } from '@core/sessions/sessionStorageAdapter';
import type { SessionSnapshot } from '@core/sessions/types';
import { useSessionStore } from './useSessionStore';

export const DELETE_TIMEOUT_MESSAGE =
  'Timeout: la suppression a pris trop longtemps. Vérifiez que le backend est bien démarré et rechargez la session.';

/**
 * The stored session to give back to a service that forgot it: the snapshot
 * from the storage adapter, else the session store's entry.
 */
async function loadStoredSession(sessionId: string): Promise<SessionSnapshot | null> {
  let snapshot: SessionSnapshot | null = null;
  try {
    snapshot = await sessionStorageAdapter.loadSnapshot(sessionId);
  } catch (error) {
    console.warn('[apiClient] loadSnapshot failed:', sessionId, (error as Error)?.message);
  }
  if (snapshot) return snapshot;
  return useSessionStore.getState().getSession(sessionId) ?? null;
}

function isHttp404(error: unknown): boolean {
  return isNormalizedError(error) && error.code === 'errors.http' && error.params.status === 404;
}

function nonEmptyState(value: unknown): StrategySpecificState | undefined {
  return value && typeof value === 'object' && !Array.isArray(value) && Object.keys(value).length > 0
    ? (value as StrategySpecificState)
    : undefined;
}

/**
 * Runs a call on a session; when the service answers 404 (it restarted and
 * lost the session), restores the session from the browser's storage and
 * runs the call once more. Without a stored session the 404 stands.
 */
export async function withSessionRestoreOn404<T>(sessionId: string, callOnSession: () => Promise<T>): Promise<T> {
  try {
    return await callOnSession();
  } catch (error) {
    if (!isHttp404(error)) throw error;
    let stored: SessionSnapshot | null;
    try {
      stored = await loadStoredSession(sessionId);
    } catch (lookupError) {
      console.warn('[apiClient] Stored session lookup failed:', sessionId, (lookupError as Error)?.message);
      throw error;
    }
    if (!stored?.turns?.length) throw error;
    const strategyId =
      stored.strategyId && stored.strategyId !== 'unknown' ? stored.strategyId : 'cross_dialogue_adaptive';
    try {
      await restoreSession(sessionId, strategyId, stored.turns, nonEmptyState(stored.strategy_specific_state));
    } catch (restoreError) {
      console.warn(
        '[apiClient] Restore after 404 failed:',
        sessionId,
        (restoreError as Error)?.message ?? restoreError,
      );
      throw error;
    }
    return callOnSession();
  }
}

export async function deleteLastTurn(sessionId: string): Promise<DeleteLastTurnResponse> {
  const deleteOnce = async () => {
    try {
      return await callService<DeleteLastTurnResponse>({
        method: 'DELETE',
        path: `/orchestrator/sessions/${encodeURIComponent(sessionId)}/last-turn`,
        timeoutMs: SESSION_CALL_TIMEOUT_MS,
        context: 'orchestration',
      });
    } catch (error) {
      if (isAbortError(error)) throw new Error(DELETE_TIMEOUT_MESSAGE, { cause: error });
      throw error;
    }
  };
  console.log('[apiClient] deleteLastTurn', sessionId);
  return withSessionRestoreOn404(sessionId, deleteOnce);
}
