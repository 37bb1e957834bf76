// The header actions of a cross dialogue session: save, export, copy, new session.
import { useStore } from 'zustand';
import { loadTurnsForExport } from '@state/history/sessionExports';
import { crossAnalysisRecords, type CrossSession } from '@state/views/session/crossDialogue';
import { SessionHeaderActions } from '@ui/views/shared/SessionHeaderActions';

export function CrossHeaderActions({ session, onResetSession }: { session: CrossSession; onResetSession: () => void }) {
  const adaptive = session.variant.id === 'adaptive';
  const status = useStore(session.store, (s) => s.saveStatus);
  const failure = useStore(session.store, (s) => s.saveFailure?.message ?? null);
  const sessionId = useStore(session.store, (s) => s.sessionId);
  const provisional = useStore(session.store, (s) => s.provisional !== null);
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
      exportContent={async () => ({
        turns: (await loadTurnsForExport(sessionId)).turns,
        records: crossAnalysisRecords(session.store.getState()),
      })}
      onSave={() => void session.save()}
      onNewSession={() => void session.newSession(onResetSession)}
    />
  );
}
