// The session store's value in local storage: each session's meta-only entry is a
// compressed value of its own (see @core/sessions/sessionMapEntries), read at
// start-up together with the map that earlier versions kept as one value.
import type { PersistStorage, StorageValue } from 'zustand/middleware';
import { sessionMapWriter } from '@core/sessions/mapWriter';
import { SessionMapEntries } from '@core/sessions/sessionMapEntries';
import type { SessionSnapshot } from '@core/sessions/types';
import { useUiStore } from '@state/frame/useUiStore';

const TAG = '[SessionStore]';

export interface PersistedSessions {
  sessions: Record<string, SessionSnapshot>;
}

const entries = new SessionMapEntries();

export const sessionMapStorage: PersistStorage<PersistedSessions> = {
  getItem() {
    const map = entries.read();
    console.debug(`${TAG} READ`, { sessions: map ? Object.keys(map.state.sessions).length : 0 });
    return map as StorageValue<PersistedSessions> | null;
  },

  setItem(_name, value) {
    entries.write({ state: { sessions: value.state.sessions }, version: value.version ?? 1 });
  },

  removeItem() {
    entries.clear();
  },
};

/**
 * Settles once the map entry of `id` (every entry, without an id) has reached local
 * storage: at once, except for a large entry compressed in the worker; rejects with
 * its error, a quota error included.
 */
export function sessionMapWritten(id?: string): Promise<void> {
  return entries.written(id);
}

// The program is closing: what waits for its compression is stored now, uncompressed.
useUiStore.subscribe((state, previous) => {
  if (state.isClosing && !previous.isClosing) sessionMapWriter.flush({ plain: true });
});
