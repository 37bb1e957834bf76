// The header actions of a cross dialogue session: save, export, copy, new session.
import { useStore } from 'zustand';
import { loadTurnsForExport } from '@state/history/sessionExports';
import type { CrossSession } from '@state/views/crossSession';
import { SessionHeaderActions } from '@ui/views/shared/SessionHeaderActions';

export function CrossHeaderActions({ session, onResetSession }: { session: CrossSession; onResetSession: () => void }) {
  const adaptive = session.variant.id === 'adaptive';
  const status = useStore(session.local, (s) => s.saveStatus);
  const failure = useStore(session.local, (s) => s.saveFailure);
  const sessionId = useStore(session.local, (s) => s.currentSessionId);
  const provisional = useStore(session.local, (s) => s.streamingTurn !== null);
  const newBusy = useStore(session.local, (s) => s.newSessionBusy);
  const analyses = useStore(session.local, (s) => s.analyses);
  const hasTurns = useStore(session.store, (s) => s.turns.length > 0);

  return (
    <SessionHeaderActions
      testIdPrefix="cross"
      sessionId={sessionId}
      status={status}
      failure={failure}
      saveDisabled={status === 'saving' || (adaptive ? provisional : !hasTurns)}
      exportDisabled={adaptive && provisional}
      copyDisabled={provisional}
      showExport={Boolean(sessionId)}
      newSessionBusy={newBusy}
      exportContent={async () => ({ turns: (await loadTurnsForExport(sessionId)).turns, records: analyses })}
      onSave={() => void session.save()}
      onNewSession={() => void session.newSession(onResetSession)}
    />
  );
}
