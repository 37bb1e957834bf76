import type { StrategyId, Turn } from '@core/service/types';
import type { UnifiedLoadResult } from '@core/sessions/types';
import { DEFAULT_STRATEGY_ID, isStrategyId, LEGACY_STRATEGY_ID } from '@core/strategies';

export interface SessionLoadingDeps {
  loadSessionUnified: (sessionId: string) => UnifiedLoadResult;
  loadSessionUnifiedAsync: (sessionId: string) => Promise<UnifiedLoadResult>;
}

export interface LoadedSession {
  sessionId: string;
  /** null when the stored strategy is not one this program knows. */
  strategyId: StrategyId | null;
}

/** The strategy the turns were run with, when one of them names one this program knows. */
function strategyOfTurns(turns: readonly Turn[]): StrategyId | null {
  for (const turn of turns) {
    for (const named of [turn?.strategy_id, turn?.strategy_params?.strategy_id]) if (isStrategyId(named)) return named;
  }
  return null;
}

/**
 * The screen a stored session opens in. A session an earlier version kept without
 * a strategy goes by its turns, else to the cross dialogue screen, which reads
 * such sessions; no screen is named for a strategy this program does not know.
 */
export function strategyToShow(stored: string, turns: readonly Turn[]): StrategyId | null {
  if (isStrategyId(stored)) return stored;
  const found = strategyOfTurns(turns);
  if (found) return found;
  return stored === '' || stored === LEGACY_STRATEGY_ID ? DEFAULT_STRATEGY_ID : null;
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
  return { sessionId: result.sessionId, strategyId: strategyToShow(strategy, result.turns) };
}
