// The memory-only view stores that show one session at a time.
import { useAlternatingDialogueAdaptiveStore, useAlternatingDialogueStore } from './alternatingStores';
import { useCrossDialogueAdaptiveStore, useCrossDialogueStore } from './crossDialogueStores';

interface SessionViewStore {
  getState: () => { activeSessionId: string | null; reset: () => void };
}

export const sessionViewStores: readonly SessionViewStore[] = [
  useCrossDialogueStore,
  useCrossDialogueAdaptiveStore,
  useAlternatingDialogueStore,
  useAlternatingDialogueAdaptiveStore,
];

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
