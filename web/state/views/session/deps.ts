// The session engine's calls as the program makes them.
import { currentLanguage, i18n } from '@i18n';
import { generateSessionId } from '@core/debate/sessionUtils';
import { mirrorSnapshotFrom, restoreSession } from '@core/service/sessions';
import { createSnapshotMirror } from '@core/service/snapshotMirror';
import { runOrchestrationStream } from '@core/service/stream';
import type { SessionSnapshot } from '@core/sessions/types';
import { ask } from '@state/frame/questions';
import { cancelOpening } from '@state/frame/sessionOpening';
import { useUiStore } from '@state/frame/useUiStore';
import { loadSessionUnified, loadSessionUnifiedAsync, saveWholeSession } from '@state/sessions/sessionLoaders';

export { saveWholeSession };
import { deleteLastTurn } from '@state/sessions/sessionRestore';
import { useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import { useSessionStore } from '@state/sessions/useSessionStore';
import { collectRunApiKeys } from '@state/settings/runKeys';
import { useSettingsStore } from '@state/settings/settingsStore';
import type { SessionDeps } from './types';
import { guardPageClose, saveHeldSessions, unsavedSessions } from './unsavedSessions';

const hasTurns = (snapshot: SessionSnapshot | null | undefined): boolean =>
  !!snapshot &&
  ((Array.isArray(snapshot.turns) && snapshot.turns.length > 0) ||
    (Array.isArray(snapshot.syntheses) && snapshot.syntheses.length > 0));

/** A stored session with its turns: the session store's entry, else the database, else the older storage. */
export async function findStoredSession(sessionId: string): Promise<SessionSnapshot | null> {
  const entry = useSessionStore.getState().getSession(sessionId);
  if (entry && hasTurns(entry)) return entry;
  const loaded = await loadSessionUnifiedAsync(sessionId);
  if (loaded.success && loaded.snapshot && hasTurns(loaded.snapshot)) return loaded.snapshot;
  const legacy = loadSessionUnified(sessionId);
  if (!legacy.success || legacy.turns.length === 0) return null;
  return {
    ...(entry ?? {}),
    id: sessionId,
    strategyId: legacy.strategyId ?? entry?.strategyId ?? '',
    turns: legacy.turns,
    config: entry?.config ?? {},
  } as SessionSnapshot;
}

/** The services shared by every screen's session: which sessions the service holds, which are unsaved. */
const serviceSessions = new Set<string>();
const mirrorSnapshot = createSnapshotMirror(mirrorSnapshotFrom);
let closeGuarded = false;

function guardClose(): void {
  if (closeGuarded) return;
  closeGuarded = true;
  if (typeof globalThis.addEventListener === 'function') guardPageClose(unsavedSessions);
  // The program is closing: one last try for what storage refused.
  useUiStore.subscribe((state, previous) => {
    if (state.isClosing && !previous.isClosing) void saveHeldSessions(unsavedSessions, saveWholeSession);
  });
}

/** Waits for the next frame to be painted; a page that paints none (hidden) waits 100 ms at most. */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 100);
    globalThis.requestAnimationFrame?.(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }, 0),
    );
  });
}

export function defaultSessionDeps(): SessionDeps {
  guardClose();
  return {
    runStream: runOrchestrationStream,
    restoreSession,
    deleteLastTurn,
    collectKeys: collectRunApiKeys,
    saveSession: saveWholeSession,
    getSession: (id) => useSessionStore.getState().getSession(id),
    findSnapshot: findStoredSession,
    mirrorSnapshot,
    afterPaint,
    cacheTurns: (id, turns) => {
      try {
        useOrchestrationStore.getState().saveSessionTurns(id, turns);
      } catch (error) {
        console.warn('[SessionEngine] Recent turns not cached:', error);
      }
    },
    settings: () => useSettingsStore.getState(),
    translate: (key, params) => String(i18n.t(key, params as never)),
    locale: currentLanguage,
    newSessionId: generateSessionId,
    confirm: ask,
    setRunning: (running) => useOrchestrationStore.setState({ isRunning: running }),
    cancelOpening,
    serviceSessions,
    unsaved: unsavedSessions,
  };
}
