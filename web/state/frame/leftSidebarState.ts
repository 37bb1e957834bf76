import { LEFT_SIDEBAR_PANEL_KEY, LEFT_SIDEBAR_WIDTH_KEY } from './useUiStore';

export const LEFT_SIDEBAR_RAIL_WIDTH = 48;
export const LEFT_SIDEBAR_DEFAULT_WIDTH = 384;
export const LEFT_SIDEBAR_MIN_WIDTH = 250;
export const LEFT_SIDEBAR_MAX_SHARE = 0.67;

/** Keeps the panel between 250 px and 67 % of the window (never below 250 px). */
export function clampLeftSidebarWidth(width: number, windowWidth: number): number {
  const max = Math.max(LEFT_SIDEBAR_MIN_WIDTH, Math.floor(windowWidth * LEFT_SIDEBAR_MAX_SHARE));
  if (!Number.isFinite(width)) return Math.min(LEFT_SIDEBAR_DEFAULT_WIDTH, max);
  return Math.round(Math.min(max, Math.max(LEFT_SIDEBAR_MIN_WIDTH, width)));
}

export function readStoredLeftSidebarWidth(storage: Storage | undefined = globalThis.localStorage): number {
  try {
    const raw = storage?.getItem(LEFT_SIDEBAR_WIDTH_KEY);
    const value = raw === null || raw === undefined ? NaN : Number(JSON.parse(raw));
    return Number.isFinite(value) ? value : LEFT_SIDEBAR_DEFAULT_WIDTH;
  } catch {
    return LEFT_SIDEBAR_DEFAULT_WIDTH;
  }
}

function write(storage: Storage | undefined, key: string, value: unknown) {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch (error) {
    console.warn('[LeftSidebar] Could not store', key, error);
  }
}

export function storeLeftSidebarWidth(width: number, storage: Storage | undefined = globalThis.localStorage): void {
  write(storage, LEFT_SIDEBAR_WIDTH_KEY, width);
}

export function storeLeftSidebarOpen(isOpen: boolean, storage: Storage | undefined = globalThis.localStorage): void {
  write(storage, LEFT_SIDEBAR_PANEL_KEY, { isOpen });
}
