// Sessions whose last save did not reach storage. Their snapshots stay here, in
// memory, until a later save stores them. The work whose result storage does not
// hold yet (a running turn, whose answers are paid for, and a save) is counted
// here too: while either is there, closing the page asks first.
import type { SaveFailure } from '@core/session/saving';
import type { SessionSnapshot } from '@core/sessions/types';

type Listener = () => void;

export interface UnsavedSessions {
  hold: (snapshot: SessionSnapshot, failure: SaveFailure) => void;
  release: (sessionId: string) => void;
  get: (sessionId: string) => SessionSnapshot | undefined;
  failure: (sessionId: string) => SaveFailure | undefined;
  all: () => SessionSnapshot[];
  subscribe: (listener: Listener) => () => void;
  /** Counts a request or a save until its result is in storage; the returned call ends it (once). */
  begin: () => () => void;
  /** whether leaving the page now would lose turns: some are held unsaved, or still on their way */
  atRisk: () => boolean;
}

export function createUnsavedSessions(): UnsavedSessions {
  const held = new Map<string, { snapshot: SessionSnapshot; failure: SaveFailure }>();
  const listeners = new Set<Listener>();
  let running = 0;
  const changed = () => listeners.forEach((listener) => listener());
  return {
    hold: (snapshot, failure) => {
      held.set(snapshot.id, { snapshot, failure });
      changed();
    },
    release: (sessionId) => {
      if (held.delete(sessionId)) changed();
    },
    get: (sessionId) => held.get(sessionId)?.snapshot,
    failure: (sessionId) => held.get(sessionId)?.failure,
    all: () => [...held.values()].map((entry) => entry.snapshot),
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    begin: () => {
      running += 1;
      let ended = false;
      return () => {
        if (ended) return;
        ended = true;
        running -= 1;
      };
    },
    atRisk: () => held.size > 0 || running > 0,
  };
}

/** The page's held sessions. */
export const unsavedSessions = createUnsavedSessions();

/**
 * While turns are held unsaved or a turn is on its way, leaving the page asks
 * first: the browser shows its confirmation, and the program's window asks before
 * it closes. (The window's question holds the page: a turn that completes
 * meanwhile is kept once the user stays.)
 */
export function guardPageClose(unsaved: UnsavedSessions, target: Pick<Window, 'addEventListener'> = globalThis): void {
  target.addEventListener('beforeunload', (event: BeforeUnloadEvent) => {
    if (!unsaved.atRisk()) return;
    event.preventDefault();
    // Engines that ask only when a text is set.
    event.returnValue = '';
  });
}

/** One more try for every held session; the ones storage now takes are released. */
export async function saveHeldSessions(
  unsaved: UnsavedSessions,
  saveSession: (snapshot: SessionSnapshot) => Promise<void>,
): Promise<void> {
  for (const snapshot of unsaved.all()) {
    try {
      await saveSession(snapshot);
      unsaved.release(snapshot.id);
    } catch {
      return;
    }
  }
}
