import { create } from 'zustand';
import type { StorageUsage } from '@core/sessions/types';

export interface UiState {
  /** null while the first health probe is still out. */
  backendAvailable: boolean | null;
  setBackendAvailable: (available: boolean) => void;
  /** The last probe met another program on the service's port. */
  serviceForeign: boolean;
  setServiceForeign: (foreign: boolean) => void;
  /** Why the service says it cannot keep sessions (its data folder refuses writes); null while it can. */
  serviceDegraded: string | null;
  setServiceDegraded: (reason: string | null) => void;
  backendRecoveryTick: number;
  incrementBackendRecoveryTick: () => void;
  isStartupComplete: boolean;
  setStartupComplete: (complete: boolean) => void;
  /** Mirrors the left sidebar's open panel; its contents mount only while true. */
  leftSidebarOpen: boolean;
  setLeftSidebarOpen: (open: boolean) => void;
  storageUsage: StorageUsage | null;
  setStorageUsage: (usage: StorageUsage | null) => void;
  isClosing: boolean;
  setClosing: (closing: boolean) => void;
}

export const LEFT_SIDEBAR_STORAGE_PREFIX = 'quillastro_left_sidebar_';
export const LEFT_SIDEBAR_PANEL_KEY = `${LEFT_SIDEBAR_STORAGE_PREFIX}panel`;
export const LEFT_SIDEBAR_WIDTH_KEY = `${LEFT_SIDEBAR_STORAGE_PREFIX}width`;

/** Collapsed unless a stored {isOpen: true} says otherwise. */
export function readStoredLeftSidebarOpen(storage: Storage | undefined = globalThis.localStorage): boolean {
  try {
    const raw = storage?.getItem(LEFT_SIDEBAR_PANEL_KEY);
    if (!raw) return false;
    const parsed: unknown = JSON.parse(raw);
    return typeof parsed === 'object' && parsed !== null && (parsed as { isOpen?: unknown }).isOpen === true;
  } catch {
    return false;
  }
}

export const useUiStore = create<UiState>()((set) => ({
  backendAvailable: null,
  setBackendAvailable: (available) => set({ backendAvailable: available }),
  serviceForeign: false,
  setServiceForeign: (foreign) => set({ serviceForeign: foreign }),
  serviceDegraded: null,
  setServiceDegraded: (reason) => set({ serviceDegraded: reason }),
  backendRecoveryTick: 0,
  incrementBackendRecoveryTick: () => set((s) => ({ backendRecoveryTick: s.backendRecoveryTick + 1 })),
  isStartupComplete: false,
  setStartupComplete: (complete) => set({ isStartupComplete: complete }),
  leftSidebarOpen: readStoredLeftSidebarOpen(),
  setLeftSidebarOpen: (open) => set({ leftSidebarOpen: open }),
  storageUsage: null,
  setStorageUsage: (usage) => set({ storageUsage: usage }),
  isClosing: false,
  setClosing: (closing) => set({ isClosing: closing }),
}));
