// The session the user asked to open from the history, from the click until its
// screen shows it (or the opening fails): the row and the screen say so at once,
// since reading a long session and its screen's code can take a while.
import { create } from 'zustand';

export const useSessionOpening = create<{ opening: string | null }>(() => ({ opening: null }));

export function beginOpening(sessionId: string): void {
  useSessionOpening.setState({ opening: sessionId });
}

/** Ends the opening of that session, or of any when none is named. */
export function endOpening(sessionId?: string | null): void {
  const { opening } = useSessionOpening.getState();
  if (opening !== null && (sessionId == null || opening === sessionId)) useSessionOpening.setState({ opening: null });
}
