// What a request's completion means for the session: a turn to keep, or a failure to show.
import { hasTurnErrors, turnErrorMessage } from '@core/debate/turnErrors';
import { orchestrationErrorCodes, type TranslateFn } from '@core/service/errors';
import type { OrchestratorResult, Turn } from '@core/service/types';

export type Settled = { ok: true; turn: Turn; result: OrchestratorResult } | { ok: false; error: string };

/**
 * A completion without result or without turn fails with the no-result code (the
 * screens translate it); a turn in which a model failed is discarded whole, and
 * the failure names the failed models.
 */
export function settleResult(result: OrchestratorResult | null | undefined, translate: TranslateFn): Settled {
  const turn = result?.turn;
  if (!result || !turn) return { ok: false, error: orchestrationErrorCodes.ORCHESTRATOR_NO_RESULT };
  if (hasTurnErrors(turn)) return { ok: false, error: turnErrorMessage(turn, translate) };
  return { ok: true, turn, result };
}

/** The text of a failure as an action received it: an error's message, a text as it is. */
export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  const e = error as { message?: unknown; rawMessage?: unknown; code?: unknown } | null;
  return String(e?.message || e?.rawMessage || e?.code || error);
}
