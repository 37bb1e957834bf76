// Small helpers around a running session: the unsaved-changes test, the restore
// failure message, a logger that never writes during rendering, new session ids.
import { isAbortError, isNormalizedError, orchestrationErrorCodes, type TranslateFn } from '@core/service/errors';
import type { Turn } from '@core/service/types';

interface SavedSnapshot {
  turnCount?: number;
  turns?: readonly Pick<Turn, 'turn_id'>[] | null;
}

function turnIdsText(turns: readonly Pick<Turn, 'turn_id'>[]): string {
  return turns.map((t) => (typeof t?.turn_id === 'string' ? t.turn_id : '')).join('|');
}

/** True when the session on screen differs from its saved snapshot. */
export function isSessionDirty(
  turns: readonly Pick<Turn, 'turn_id'>[],
  nonSynthesisCount: number,
  savedSnapshot: SavedSnapshot | null | undefined,
): boolean {
  if (!savedSnapshot) return turns.length > 0;
  if (nonSynthesisCount !== savedSnapshot.turnCount) return true;
  const savedTurns = Array.isArray(savedSnapshot.turns) ? savedSnapshot.turns : [];
  if (savedTurns.length === 0) return false;
  return turnIdsText(turns) !== turnIdsText(savedTurns);
}

function parsedNormalizedError(error: unknown): unknown {
  if (typeof error !== 'string' || !error.startsWith('{')) return error;
  try {
    return JSON.parse(error);
  } catch {
    return error;
  }
}

function reasonOf(error: unknown, translate: TranslateFn): string {
  const value = parsedNormalizedError(error);
  if (isNormalizedError(value)) {
    return translate(`errors:${value.code.slice('errors.'.length)}`, {
      context: value.context,
      message: value.rawMessage,
      ...value.params,
    });
  }
  if (isAbortError(value)) return translate('errors:sessionRestoreTimedOut');
  if (value instanceof Error) return value.message;
  if (typeof value === 'string') return value;
  return '';
}

/**
 * The text shown when giving the session back to the service failed. It names
 * what failed; the "incomplete snapshot" text is kept for that one case.
 */
export async function describeRestoreError(error: unknown, translate: TranslateFn): Promise<string> {
  const code = orchestrationErrorCodes.SESSION_RESTORE_FAILED;
  const message = error instanceof Error ? error.message : error;
  if (message === code) return translate('errors:sessionRestoreFailed');
  const reason = reasonOf(error, translate).trim();
  if (!reason) return translate('errors:sessionRestoreFailed');
  return translate('errors:sessionRestoreFailedReason', { reason });
}

type LogMethod = 'log' | 'warn' | 'error';

function later(run: () => void): void {
  const frame = (globalThis as { requestAnimationFrame?: (cb: () => void) => unknown }).requestAnimationFrame;
  if (typeof frame === 'function') frame(run);
  else setTimeout(run, 0);
}

function deferred(method: LogMethod) {
  return (...args: unknown[]): void => {
    later(() => console[method](...args));
  };
}

/** Console methods that write on the next frame, so that rendering never logs. */
export const safeLogger = Object.freeze({ log: deferred('log'), warn: deferred('warn'), error: deferred('error') });

export function generateSessionId(): string {
  const uuid = globalThis.crypto?.randomUUID;
  if (typeof uuid === 'function') return uuid.call(globalThis.crypto);
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const r = Math.floor(Math.random() * 16);
    return (c === 'x' ? r : (r & 0x3) | 0x8).toString(16);
  });
}
