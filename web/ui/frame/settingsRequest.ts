// Any screen may ask the frame to show a tab of the settings sidebar.

export type SettingsTab = 'language' | 'api-keys' | 'models';

const OPEN_SETTINGS_EVENT = 'quillastro:open-settings';

export function openSettingsTab(tab: SettingsTab): void {
  window.dispatchEvent(new CustomEvent<SettingsTab>(OPEN_SETTINGS_EVENT, { detail: tab }));
}

/** Calls `onOpen` with each tab asked for; gives the function that stops listening. */
export function onSettingsTabRequest(onOpen: (tab: SettingsTab) => void): () => void {
  const listener = (event: Event) => onOpen((event as CustomEvent<SettingsTab>).detail);
  window.addEventListener(OPEN_SETTINGS_EVENT, listener);
  return () => window.removeEventListener(OPEN_SETTINGS_EVENT, listener);
}
