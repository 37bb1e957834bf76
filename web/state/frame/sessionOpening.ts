// The session the user asked to open from the history, from the click until its
// screen shows it (or the opening fails): the row and the screen say so at once,
// since reading a long session and its screen's code can take a while.
// The user's latest step wins: an opening is dropped at each of its steps once
// another row was clicked or a new session asked for, however late it settles.
import { create } from 'zustand';

export const useSessionOpening = create<{ opening: string | null }>(() => ({ opening: null }));

/** Increments on each opening and each new session; an opening holds the value it began with. */
let latest = 0;

/** Begins opening a session; answers the opening's ticket (see `isLatestOpening`). */
export function beginOpening(sessionId: string): number {
  latest += 1;
  useSessionOpening.setState({ opening: sessionId });
  return latest;
}

/** Whether nothing was asked for since the opening of this ticket began. */
export function isLatestOpening(ticket: number): boolean {
  return ticket === latest;
}

/** The ticket of the opening on its way, to check again once a later step has settled. */
export function currentOpeningTicket(): number {
  return latest;
}

/** A new session was asked for: an opening still on its way is dropped. */
export function cancelOpening(): void {
  latest += 1;
  if (useSessionOpening.getState().opening !== null) useSessionOpening.setState({ opening: null });
}

/** Ends the opening of that session, or of any when none is named. */
export function endOpening(sessionId?: string | null): void {
  const { opening } = useSessionOpening.getState();
  if (opening !== null && (sessionId == null || opening === sessionId)) useSessionOpening.setState({ opening: null });
}
