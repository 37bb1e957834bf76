// The memory-only view stores that show one session at a time. Each registers
// here when its module loads, so that a reset does not load the views' code
// (a store not loaded yet holds nothing to reset).

interface SessionViewStore {
  getState: () => { activeSessionId: string | null; reset: () => void };
}

const sessionViewStores: SessionViewStore[] = [];

export function registerSessionViewStores(...stores: SessionViewStore[]): void {
  for (const store of stores) if (!sessionViewStores.includes(store)) sessionViewStores.push(store);
}

/** Resets every view store (or only those showing `sessionId`); a failing reset is logged and skipped. */
export function resetSessionViewStores(sessionId?: string): void {
  for (const store of sessionViewStores) {
    try {
      const state = store.getState();
      if (sessionId === undefined || state.activeSessionId === sessionId) state.reset();
    } catch (error) {
      console.warn('[SessionViewStores] Could not reset a view store:', error);
    }
  }
}
