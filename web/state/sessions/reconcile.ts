// At start-up, the list of stored sessions is brought in line with what storage holds.
import { withSessionTotals } from '@core/session/saving';
import { sessionStorageAdapter } from '@core/sessions/sessionStorageAdapter';
import { useSessionStore } from './useSessionStore';

const TAG = '[SessionStore]';

/**
 * At start-up: the index and the map lose the sessions no storage holds (a run killed
 * while it stored, a delete whose index change never reached the disk), and a stored
 * session no entry lists is listed again. Every row then opens, and the count is
 * that of the sessions stored. What this run has written since is left alone.
 */
export async function reconcileStoredSessions(): Promise<void> {
  const atStart = new Map(Object.entries(useSessionStore.getState().sessions).map(([id, e]) => [id, e]));
  const touched = (id: string) => useSessionStore.getState().sessions[id] !== atStart.get(id);
  const result = await sessionStorageAdapter.reconcileIndex([...atStart.keys()], touched);
  if (!result) return;
  const dropped = new Set(result.dropped.filter((id) => !touched(id)));
  let listedAgain = 0;
  for (const id of result.unlisted) {
    try {
      const snapshot = await sessionStorageAdapter.loadSnapshot(id);
      const turns = Array.isArray(snapshot?.turns) ? snapshot.turns : [];
      if (!snapshot || turns.length === 0 || touched(id) || sessionStorageAdapter.isWriting(id)) continue;
      const prompt = typeof snapshot.config?.initialPrompt === 'string' ? snapshot.config.initialPrompt : '';
      const created = turns.find((t) => typeof t.created_at === 'string')?.created_at ?? snapshot.createdAt;
      sessionStorageAdapter.listAgain(
        withSessionTotals({ ...snapshot, title: snapshot.title || prompt.slice(0, 70), createdAt: created }),
      );
      listedAgain += 1;
      console.warn(`${TAG} A stored session that no entry listed is listed again:`, id);
    } catch (error) {
      console.warn(`${TAG} A stored session that no entry listed could not be listed:`, id, error);
    }
  }
  // Storage and the list agree: the rows stand, and a long history is not listed and drawn again.
  if (result.dropped.length === 0 && listedAgain === 0) return;
  // The rows follow: the store's map without the dropped entries (a new map object even without any).
  useSessionStore.setState((s) => ({
    sessions: Object.fromEntries(Object.entries(s.sessions).filter(([id]) => !dropped.has(id))),
  }));
}
