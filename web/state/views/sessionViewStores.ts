// The memory-only view stores that show one session at a time, and the session
// engines of the mounted screens. Each registers here, so that a reset does not
// load the views' code (a store not loaded yet holds nothing to reset).

interface SessionViewStore {
  getState: () => { activeSessionId: string | null; reset: () => void };
}

/** A mounted screen's session: it hears of a session deleted from the history. */
export interface SessionHolder {
  sessionDeleted: (sessionId: string) => void;
}

const sessionViewStores: SessionViewStore[] = [];
const sessionHolders = new Set<SessionHolder>();

export function registerSessionViewStores(...stores: SessionViewStore[]): void {
  for (const store of stores) if (!sessionViewStores.includes(store)) sessionViewStores.push(store);
}

/** Registers a screen's session until the returned function is called. */
export function registerSessionHolder(holder: SessionHolder): () => void {
  sessionHolders.add(holder);
  return () => sessionHolders.delete(holder);
}

/**
 * Resets every view store (or only those showing `sessionId`); a failing reset is
 * logged and skipped. With an id, that session was deleted: the screens' sessions
 * drop it too.
 */
export function resetSessionViewStores(sessionId?: string): void {
  for (const store of sessionViewStores) {
    try {
      const state = store.getState();
      if (sessionId === undefined || state.activeSessionId === sessionId) state.reset();
    } catch (error) {
      console.warn('[SessionViewStores] Could not reset a view store:', error);
    }
  }
  if (sessionId === undefined) return;
  for (const holder of sessionHolders) {
    try {
      holder.sessionDeleted(sessionId);
    } catch (error) {
      console.warn('[SessionViewStores] A session view did not take the deletion:', error);
    }
  }
}
