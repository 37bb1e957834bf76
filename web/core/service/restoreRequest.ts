import type { RestoreSessionRequest, StrategySpecificState, Turn } from './types';

/** The body of a restore: without a state the service rebuilds one from the turns. */
export function restoreRequest(
  sessionId: string,
  strategyId: string,
  turns: Turn[],
  strategySpecificState?: StrategySpecificState | null,
): RestoreSessionRequest {
  const body: RestoreSessionRequest = { session_id: sessionId, strategy_id: strategyId, turns };
  if (strategySpecificState) body.strategy_specific_state = strategySpecificState;
  return body;
}
