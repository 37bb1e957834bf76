// What a debate session is doing, and which action may start during which.
import { countDebateTurns } from '@core/debate/synthesisTurn';
import type { Turn } from '@core/service/types';

/** The actions that hold the session on the service; one runs at a time. */
export type SessionAction = 'launch' | 'continue' | 'analysis' | 'cancel';

/** The session's one activity: an action, a restore on the service, a load from the history, or none. */
export type Activity = 'idle' | SessionAction | 'restore' | 'load';

/**
 * Whether an action may start now. Actions exclude each other and wait for a
 * restore or a load; each needs the turns it works on: continue and analysis
 * a debate turn, cancel more than one entry.
 */
export function mayStart(action: SessionAction, activity: Activity, turns: readonly Turn[]): boolean {
  if (activity !== 'idle') return false;
  switch (action) {
    case 'launch':
      return countDebateTurns(turns) === 0;
    case 'continue':
    case 'analysis':
      return countDebateTurns(turns) > 0;
    case 'cancel':
      return turns.length > 1;
  }
}

/** Whether a request holds the session: the strategy can then not be changed. */
export function isBusy(activity: Activity): boolean {
  return activity !== 'idle';
}
