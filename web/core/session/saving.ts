// What a save stores and what its failure says: one total for the session, the
// title, and the reason a save did not reach storage.
import { countDebateTurns } from '@core/debate/synthesisTurn';
import { isQuotaError } from '@core/sessions/storageCodec';
import type { SessionSnapshot } from '@core/sessions/types';
import { sessionTotals, type StoredTotals } from './metrics';

export type { StoredTotals };

export type SaveStatus = 'idle' | 'saving' | 'saved' | 'unsaved';

/** Why a session is not saved: the page's storage is full, or it refused the write. */
export interface SaveFailure {
  reason: 'quota' | 'storage';
  message: string;
}

export function saveFailureOf(error: unknown): SaveFailure {
  const message = error instanceof Error ? error.message : String(error);
  return { reason: isQuotaError(error) ? 'quota' : 'storage', message };
}

/** A snapshot whose totals and turn count follow its turns by the one rule. */
export function withSessionTotals(snapshot: SessionSnapshot, stored?: StoredTotals | null): SessionSnapshot {
  const turns = Array.isArray(snapshot.turns) ? snapshot.turns : [];
  const totals = sessionTotals(turns, stored);
  return {
    ...snapshot,
    tokens_total: totals.tokens_total_cumulative,
    tokens_in: totals.tokens_in_cumulative,
    tokens_out: totals.tokens_out_cumulative,
    cost_total: totals.cost_eur_cumulative,
    turnCount: countDebateTurns(turns),
  };
}

/** A session keeps the title it has (the user may have renamed it); a new one takes the derived title. */
export function sessionTitle(stored: { title?: string } | null | undefined, derived: string): string {
  const kept = stored?.title?.trim();
  return kept ? (stored?.title as string) : derived;
}
