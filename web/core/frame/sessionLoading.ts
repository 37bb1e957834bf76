import type { StrategyId } from '@core/service/types';
import type { UnifiedLoadResult } from '@core/sessions/types';
import { isStrategyId } from '@core/strategies';

export interface SessionLoadingDeps {
  loadSessionUnified: (sessionId: string) => UnifiedLoadResult;
  loadSessionUnifiedAsync: (sessionId: string) => Promise<UnifiedLoadResult>;
}

export interface LoadedSession {
  sessionId: string;
  /** null when the stored strategy is not one this program knows. */
  strategyId: StrategyId | null;
}

/**
 * Finds a stored session and its strategy. Resolves with what the layout must
 * show, or null (logged) when there is nothing to show. The screen that shows it
 * gives the service the session only when the service does not hold it.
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
  return { sessionId: result.sessionId, strategyId: isStrategyId(strategy) ? strategy : null };
}
