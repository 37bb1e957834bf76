// Whether the local service holds a session as the page holds it, so that it
// learns a session once instead of with every request.
import { countDebateTurns } from '@core/debate/synthesisTurn';
import type { RestoreSessionResponse, Turn } from '@core/service/types';
import { nextTurnIndex } from './turns';

/** The texts with which the service says it lost a session's dialogue state. */
export function isLostStateError(text: string | null | undefined): boolean {
  return (
    typeof text === 'string' &&
    (text.includes('Aucun état de dialogue trouvé') || text.includes('Session non restaurée'))
  );
}

/**
 * The answer to a restore without turns says what the service holds of the
 * session, without changing it: the same number of debate turns and the same
 * next index as the page's list means it holds this session.
 */
export function serviceHoldsSession(reply: RestoreSessionResponse | null | undefined, turns: readonly Turn[]): boolean {
  return (
    !!reply &&
    reply.has_strategy_specific_state === true &&
    reply.turn_count === countDebateTurns(turns) &&
    reply.next_turn_index === nextTurnIndex(turns)
  );
}
