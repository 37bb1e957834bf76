// The header actions of a trilogue session: save, export, copy, new session.
import { useStore } from 'zustand';
import { synthesisRecords } from '@core/trilogue/session';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { loadTurnsForExport } from '@state/history/sessionExports';
import type { TrilogueSession } from '@state/views/session/trilogue';
import { SessionHeaderActions } from '@ui/views/shared/SessionHeaderActions';

/** The stored turns and the analyses rebuilt from their pseudo-turns. */
async function exportContent(sessionId: string) {
  const { turns } = await loadTurnsForExport(sessionId);
  return {
    turns,
    records: synthesisRecords(
      turns.filter((turn) => isSynthesisPseudoTurn(turn)),
      new Date().toISOString(),
    ),
  };
}

export function TrilogueHeaderActions({
  session,
  onResetSession,
}: {
  session: TrilogueSession;
  onResetSession: () => void;
}) {
  const status = useStore(session.store, (s) => s.saveStatus);
  const failure = useStore(session.store, (s) => s.saveFailure?.message ?? null);
  const sessionId = useStore(session.store, (s) => s.sessionId);
  const provisional = useStore(session.store, (s) => s.provisional !== null);

  return (
    <SessionHeaderActions
      testIdPrefix="trilogue"
      sessionId={sessionId}
      status={status}
      failure={failure}
      saveDisabled={status === 'saving' || provisional}
      exportDisabled={provisional}
      copyDisabled={provisional}
      copiedMessageKey="strategies:crossTrilogueAdaptive.view.messages.sessionCopied"
      exportContent={() => exportContent(sessionId)}
      onSave={() => void session.save()}
      onNewSession={() => void session.newSession(onResetSession)}
    />
  );
}
