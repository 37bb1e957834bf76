import type { StrategyId, StrategySpecificState, Turn } from '@core/service/types';
import type { UnifiedLoadResult } from '@core/sessions/types';
import { isStrategyId } from '@core/strategies';

export interface SessionLoadingDeps {
  loadSessionUnified: (sessionId: string) => UnifiedLoadResult;
  loadSessionUnifiedAsync: (sessionId: string) => Promise<UnifiedLoadResult>;
  restoreSession: (
    sessionId: string,
    strategyId: string,
    turns: Turn[],
    state?: StrategySpecificState | null,
  ) => Promise<unknown>;
}

export interface LoadedSession {
  sessionId: string;
  /** null when the stored strategy is not one this program knows. */
  strategyId: StrategyId | null;
}

/**
 * Loads a stored session and restores it on the service. Resolves with what the
 * layout must show, or null (logged) when there is nothing to show. A failed
 * restore on the service is logged and does not stop the load.
 */
export async function loadStoredSession(sessionId: string, deps: SessionLoadingDeps): Promise<LoadedSession | null> {
  let result: UnifiedLoadResult;
  try {
    result = deps.loadSessionUnified(sessionId);
    if (!result.success && result.error?.includes('meta-only')) result = await deps.loadSessionUnifiedAsync(sessionId);
  } catch (error) {
    console.error('[OrchestrationLayout] Error while loading session', sessionId, error);
    return null;
  }
  if (!result.success || !result.turns?.length) {
    console.warn('[OrchestrationLayout] Session not loaded:', sessionId, result.error ?? 'no turns');
    return null;
  }
  const strategy = result.snapshot?.strategyId || result.strategyId || '';
  try {
    await deps.restoreSession(
      result.sessionId,
      strategy,
      result.turns,
      result.snapshot?.strategy_specific_state as StrategySpecificState | undefined,
    );
  } catch (error) {
    console.warn('[OrchestrationLayout] Session restore on the service failed (load goes on):', error);
  }
  return { sessionId: result.sessionId, strategyId: isStrategyId(strategy) ? strategy : null };
}
