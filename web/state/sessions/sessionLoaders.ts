// Opening stored sessions and the checked save.
import type { Turn } from '@core/service/types';
import { useCrossDialogueAdaptiveStore, useCrossDialogueStore } from '@state/views/crossDialogueStores';
import { sessionStorageAdapter } from '@core/sessions/sessionStorageAdapter';
import { purgeTurnsMiniCache } from '@core/sessions/turnsMiniCache';
import type { SessionSnapshot, UnifiedLoadResult } from '@core/sessions/types';
import { useMetricsStore } from './useMetricsStore';
import { useOrchestrationStore } from './useOrchestrationStore';
import { useSessionStore } from './useSessionStore';

export function postLoadWarmCache(sessionId: string, turns: Turn[]): void {
  if (!sessionId || !Array.isArray(turns)) return;
  useOrchestrationStore.setState({ turns });
  try {
    // Read from storage: opening writes nothing.
    useOrchestrationStore.getState().saveSessionTurns(sessionId, turns, { whenHidden: true });
  } catch (error) {
    console.warn('[postLoadWarmCache] saveSessionTurns failed:', error);
  }
}

export function loadSessionUnified(sessionId: string): UnifiedLoadResult {
  const entry = useSessionStore.getState().getSession(sessionId);
  if (entry) {
    if (!Array.isArray(entry.turns) || entry.turns.length === 0) {
      return {
        success: false,
        turns: [],
        sessionId: entry.id,
        error: 'Session in meta-only mode. Use loadSessionUnifiedAsync() to load from IndexedDB.',
      };
    }
    postLoadWarmCache(entry.id, entry.turns);
    return { success: true, turns: entry.turns, sessionId: entry.id, strategyId: entry.strategyId, snapshot: entry };
  }
  const legacy = useMetricsStore.getState().getSession(sessionId);
  if (!legacy) return { success: false, turns: [], sessionId, error: `Session ${sessionId} not found` };
  const turns = useOrchestrationStore.getState().getSessionTurns(sessionId);
  if (turns.length === 0) {
    return {
      success: false,
      turns: [],
      sessionId,
      error: `No turns found for session ${sessionId}. Session must be migrated to the new SessionSnapshot system.`,
    };
  }
  postLoadWarmCache(sessionId, turns);
  return { success: true, turns, sessionId, strategyId: legacy.strategyId };
}

/**
 * The last session read from the database, while the session store's entry of it
 * is the same object (a save, a rename or a deletion replaces or drops it). Opening
 * a session asks for it from the history row, the layout and the screen: the
 * database is read, and the payload decoded, once. Once read, it is held for the
 * time an opening takes, then weakly: kept only while something else (the screen)
 * holds it.
 */
const HELD_MS = 10_000;

interface LastRead {
  id: string;
  entry: unknown;
  reading: Promise<UnifiedLoadResult> | null;
  snapshot: WeakRef<SessionSnapshot> | null;
  held: SessionSnapshot | null;
}
let lastRead: LastRead | null = null;

function rereadResult(sessionId: string, entry: unknown): Promise<UnifiedLoadResult> | null {
  if (!entry || lastRead?.id !== sessionId || lastRead.entry !== entry) return null;
  if (lastRead.reading) return lastRead.reading;
  const snapshot = lastRead.held ?? lastRead.snapshot?.deref();
  if (!snapshot) return null;
  const turns = Array.isArray(snapshot.turns) ? snapshot.turns : [];
  if (turns.length > 0) postLoadWarmCache(sessionId, turns);
  return Promise.resolve({ success: true, turns, sessionId, strategyId: snapshot.strategyId, snapshot });
}

export function loadSessionUnifiedAsync(sessionId: string): Promise<UnifiedLoadResult> {
  const entry = useSessionStore.getState().sessions[sessionId];
  const again = rereadResult(sessionId, entry);
  if (again) return again;
  const reading = readSession(sessionId);
  const read: LastRead | null =
    entry && typeof WeakRef === 'function' ? { id: sessionId, entry, reading, snapshot: null, held: null } : null;
  lastRead = read;
  if (read) {
    void reading.then((result) => {
      if (lastRead !== read) return;
      read.reading = null;
      if (!result.success || !result.snapshot) {
        lastRead = null;
        return;
      }
      read.snapshot = new WeakRef(result.snapshot);
      read.held = result.snapshot;
      setTimeout(() => (read.held = null), HELD_MS);
    });
  }
  return reading;
}

async function readSession(sessionId: string): Promise<UnifiedLoadResult> {
  try {
    const snapshot = await sessionStorageAdapter.loadSnapshot(sessionId);
    const turns = Array.isArray(snapshot?.turns) ? snapshot.turns : [];
    const analyses = Array.isArray(snapshot?.syntheses) ? snapshot.syntheses : [];
    if (snapshot && (turns.length > 0 || analyses.length > 0)) {
      if (turns.length > 0) postLoadWarmCache(sessionId, turns);
      return { success: true, turns, sessionId, strategyId: snapshot.strategyId, snapshot };
    }
    purgeTurnsMiniCache(sessionId);
    return { success: false, turns: [], sessionId, error: `Session ${sessionId} not found in IndexedDB` };
  } catch (error) {
    console.error('[unifiedSessionLoader] Error while loading session:', sessionId, error);
    purgeTurnsMiniCache(sessionId);
    return { success: false, turns: [], sessionId, error: error instanceof Error ? error.message : String(error) };
  }
}

/** Saves, waits for storage, reads back and checks the number of turns. */
export async function saveSessionAndVerify(sessionId: string, snapshot: SessionSnapshot): Promise<void> {
  await useSessionStore.getState().saveSession(snapshot);
  const stored = await sessionStorageAdapter.loadSnapshot(sessionId);
  if (!stored) throw new Error(`Échec de la sauvegarde : session ${sessionId} introuvable après persist`);
  const storedTurns = Array.isArray(stored.turns) ? stored.turns.length : 0;
  const expected = Array.isArray(snapshot.turns) ? snapshot.turns.length : 0;
  if (storedTurns !== expected) {
    throw new Error(`Sauvegarde incomplète : ${storedTurns} tours persistés au lieu de ${expected}`);
  }
  useOrchestrationStore.getState().saveSessionTurns(sessionId, snapshot.turns);
  try {
    if (snapshot.strategyId === 'cross_dialogue_adaptive')
      useCrossDialogueAdaptiveStore.getState().setTurns(snapshot.turns);
    else if (snapshot.strategyId === 'cross_dialogue') useCrossDialogueStore.getState().setTurns(snapshot.turns);
  } catch (error) {
    console.warn('[saveSessionAndVerify] View store sync failed:', error);
  }
}

/**
 * Saves a session and resolves once the session database holds all of it. A copy
 * in local storage after the database refused it is not trusted: the web engine
 * writes local storage to disk later and a full disk loses it without a word.
 * A copy cut to its last turns counts as storage full. Either way the turns stay held.
 */
export async function saveWholeSession(snapshot: SessionSnapshot): Promise<void> {
  await useSessionStore.getState().saveSession(snapshot);
  const backend = sessionStorageAdapter.loadAllMetas()[snapshot.id]?.storageBackend;
  const refusal = sessionStorageAdapter.databaseRefusal(snapshot.id);
  if (backend !== 'indexeddb' && refusal !== undefined) {
    // The database's own error tells why (a DOMException is no Error in every engine).
    throw typeof refusal === 'object' && refusal !== null ? refusal : new Error(String(refusal));
  }
  if (backend === 'localstorage-truncated') {
    throw Object.assign(new Error(`Session ${snapshot.id} did not fit in storage whole`), {
      name: 'QuotaExceededError',
    });
  }
}
