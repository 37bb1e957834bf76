import { useEffect, useId, type ReactNode } from 'react';
import { create } from 'zustand';

export interface SessionTopBarSlot {
  strategyIconUrl: string;
  strategyTitle: string;
  strategyDescription: string;
  hasTurns: boolean;
  hasMetrics: boolean;
  actionButtons?: ReactNode;
}

interface TopBarState {
  ownerId: string | null;
  slot: SessionTopBarSlot | null;
}

export const useSessionTopBarStore = create<TopBarState>()(() => ({ ownerId: null, slot: null }));

function releaseIfOwner(ownerId: string) {
  if (useSessionTopBarStore.getState().ownerId === ownerId)
    useSessionTopBarStore.setState({ ownerId: null, slot: null });
}

/**
 * Registers the calling view's header slot while it is mounted. Null, or
 * unmounting, clears the slot only while this view still owns it.
 */
export function useSessionTopBarSlot(slot: SessionTopBarSlot | null): void {
  const ownerId = `session-top-bar-${useId()}`;
  useEffect(() => {
    if (slot) useSessionTopBarStore.setState({ ownerId, slot });
    else releaseIfOwner(ownerId);
  }, [slot, ownerId]);
  useEffect(() => () => releaseIfOwner(ownerId), [ownerId]);
}
