// What the frame reads and calls of the settings, key and orchestration
// stores, in one place so that each is wired to its owner in one line.
import { useSettingsStore } from '../models/settingsStore';
import { hydrateApiKeys as hydrateKeysFromCredentialStore } from '../models/runKeys';
import { useOrchestrationStore } from '../sessions/useOrchestrationStore';

export function useSessionInfoLineOpen(): [boolean, (open: boolean) => void] {
  const open = useSettingsStore((s) => s.sessionInfoLineOpen);
  const setOpen = useSettingsStore((s) => s.setSessionInfoLineOpen);
  return [open, setOpen];
}

/** End time of the last completed model sync, or null. */
export function getLastModelSync(): number | null {
  return useSettingsStore.getState().lastModelSync;
}

export async function syncAvailableModels(): Promise<void> {
  await useSettingsStore.getState().syncAvailableModels();
}

/** Fills the key map from the credential store; acts once per shown layout. */
export async function hydrateApiKeys(): Promise<void> {
  await hydrateKeysFromCredentialStore();
}

/** The picker is disabled while a run is marked as running. */
export function useOrchestrationRunning(): boolean {
  return useOrchestrationStore((s) => s.isRunning);
}
