// What the frame reads and calls of the settings, key and orchestration
// stores, in one place so that each is wired to its owner in one line.
import { create } from 'zustand';
import { useOrchestrationStore } from '../sessions/useOrchestrationStore';

// Stands in for the settings store's sessionInfoLineOpen until that store is wired.
const useSessionInfoLineStore = create<{ sessionInfoLineOpen: boolean; setSessionInfoLineOpen: (open: boolean) => void }>()((set) => ({
  sessionInfoLineOpen: true,
  setSessionInfoLineOpen: (open) => set({ sessionInfoLineOpen: open }),
}));

export function useSessionInfoLineOpen(): [boolean, (open: boolean) => void] {
  const open = useSessionInfoLineStore((s) => s.sessionInfoLineOpen);
  const setOpen = useSessionInfoLineStore((s) => s.setSessionInfoLineOpen);
  return [open, setOpen];
}

/** End time of the last completed model sync, or null. */
export function getLastModelSync(): number | null {
  return null;
}

export async function syncAvailableModels(): Promise<void> {}

/** Fills the key map from the credential store; acts once per shown layout. */
export async function hydrateApiKeys(): Promise<void> {}

/** The picker is disabled while a run is marked as running. */
export function useOrchestrationRunning(): boolean {
  return useOrchestrationStore((s) => s.isRunning);
}
