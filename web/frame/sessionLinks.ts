// The session-layer calls behind the layout's session loading and strategy
// change, each wired to its owner in one line.
import { useCrossDialogueAdaptiveStore, useCrossDialogueStore } from '../views/cross/crossDialogueStores';
import { useAlternatingDialogueAdaptiveStore, useAlternatingDialogueStore } from '../views/alternating/alternatingStores';

export { loadSessionUnified, loadSessionUnifiedAsync } from '../sessions/sessionLoaders';

/** The four memory-only view stores, reset on a strategy change. */
export const viewStoresToReset: ReadonlyArray<{ getState: () => { reset: () => void } }> = [
  useCrossDialogueStore,
  useCrossDialogueAdaptiveStore,
  useAlternatingDialogueStore,
  useAlternatingDialogueAdaptiveStore,
];
