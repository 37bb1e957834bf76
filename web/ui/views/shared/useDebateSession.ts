// Binds a session engine to a mounted screen: made once, attached while mounted,
// following the session the history hands the screen.
import { useEffect, useLayoutEffect, useState } from 'react';
import { endOpening, useSessionOpening } from '@state/frame/sessionOpening';
import { defaultSessionDeps } from '@state/views/session/deps';
import type { SessionDeps } from '@state/views/session/types';

interface Attachable {
  attach: () => () => void;
  load: (id: string | null) => Promise<void>;
  store: { subscribe: (listener: (state: { sessionId: string; loading: string | null }) => void) => () => void };
}

export function useDebateSession<S extends Attachable>(
  create: (deps: SessionDeps) => S,
  loadedSessionId: string | null,
  tag: string,
): S {
  const [session] = useState(() => create(defaultSessionDeps()));
  // In the commit that hands the screen a session rather than after its paint: the
  // reading starts a frame sooner. Attached first, so that the load is watched.
  useLayoutEffect(() => session.attach(), [session]);
  // A session chosen in the history is shown; none (after one was shown) clears the screen.
  useLayoutEffect(() => {
    session
      .load(loadedSessionId)
      .catch((error: unknown) => console.error(`${tag} Load failed:`, error))
      .finally(() => loadedSessionId && endOpening(loadedSessionId));
  }, [loadedSessionId, session, tag]);
  // The history's "opening" ends as soon as the screen shows the session, before its restore on the service.
  useEffect(
    () =>
      session.store.subscribe(({ sessionId, loading }) => {
        if (loading === null && sessionId === useSessionOpening.getState().opening) endOpening(sessionId);
      }),
    [session],
  );
  return session;
}
