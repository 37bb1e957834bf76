// The service's copy of a session's snapshot, sent so that a save costs what
// changed: once the service holds a session's snapshot, the next mirror sends
// only the turns after those it already holds, whatever the session's length.
import type { SessionSnapshot } from '@core/sessions/types';
import type { Turn } from './types';

/** Sends a snapshot; with `turnsFrom`, only its turns from that position on. */
export type PostSnapshot = (sessionId: string, snapshot: SessionSnapshot, turnsFrom?: number) => Promise<unknown>;

/** The snapshot as sent with `from`: its turns from that position on. */
export function turnsFrom(snapshot: SessionSnapshot, from?: number): SessionSnapshot {
  if (from === undefined) return snapshot;
  const turns = Array.isArray(snapshot.turns) ? snapshot.turns : [];
  return { ...snapshot, turns: turns.slice(from) };
}

/** The service answers this when it does not hold the turns a partial snapshot builds on. */
export const MIRROR_BASE_MISSING = 409;

/** Sessions whose mirrored turns are remembered (the most recent); the others are sent whole next time. */
const HELD_SESSIONS = 8;

/** How many leading turns two lists share (the same records, as a session keeps them). */
export function sharedTurns(held: readonly Turn[], turns: readonly Turn[]): number {
  const end = Math.min(held.length, turns.length);
  let n = 0;
  while (n < end && held[n] === turns[n]) n += 1;
  return n;
}

function statusOf(error: unknown): number | undefined {
  return (error as { response?: { status?: number } } | null)?.response?.status;
}

/**
 * Mirrors snapshots one at a time per session, in the order they were saved,
 * so that each builds on what the service took. What the service holds is
 * forgotten on any failure: the next mirror sends the whole snapshot.
 */
export function createSnapshotMirror(post: PostSnapshot) {
  const held = new Map<string, readonly Turn[]>();
  const queue = new Map<string, Promise<unknown>>();

  async function send(sessionId: string, snapshot: SessionSnapshot): Promise<unknown> {
    const turns = Array.isArray(snapshot.turns) ? snapshot.turns : [];
    const base = held.get(sessionId);
    const from = base ? sharedTurns(base, turns) : 0;
    held.delete(sessionId);
    const whole = async () => post(sessionId, snapshot);
    const reply = await (from > 0 ? post(sessionId, snapshot, from) : whole()).catch((error: unknown) => {
      if (from > 0 && statusOf(error) === MIRROR_BASE_MISSING) return whole();
      throw error;
    });
    held.set(sessionId, turns);
    if (held.size > HELD_SESSIONS) held.delete(held.keys().next().value as string);
    return reply;
  }

  return function mirror(sessionId: string, snapshot: SessionSnapshot): Promise<unknown> {
    const before = queue.get(sessionId) ?? Promise.resolve();
    const sending = before.then(
      () => send(sessionId, snapshot),
      () => send(sessionId, snapshot),
    );
    queue.set(sessionId, sending);
    const done = () => {
      if (queue.get(sessionId) === sending) queue.delete(sessionId);
    };
    sending.then(done, done);
    return sending;
  };
}
