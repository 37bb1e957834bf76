// Binds a session engine to a mounted screen: made once, attached while mounted,
// following the session the history hands the screen.
import { useEffect, useState } from 'react';
import { defaultSessionDeps } from '@state/views/session/deps';
import type { SessionDeps } from '@state/views/session/types';

interface Attachable {
  attach: () => () => void;
  load: (id: string | null) => Promise<void>;
}

export function useDebateSession<S extends Attachable>(
  create: (deps: SessionDeps) => S,
  loadedSessionId: string | null,
  tag: string,
): S {
  const [session] = useState(() => create(defaultSessionDeps()));
  useEffect(() => session.attach(), [session]);
  // A session chosen in the history is shown; none (after one was shown) clears the screen.
  useEffect(() => {
    session.load(loadedSessionId).catch((error: unknown) => console.error(`${tag} Load failed:`, error));
  }, [loadedSessionId, session, tag]);
  return session;
}
