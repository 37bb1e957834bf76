// The header actions of a cross dialogue session: save, export, copy, new session.
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import type { CrossSession } from '@state/views/crossSession';
import {
  copySessionToClipboard,
  downloadSessionMarkdown,
  downloadSessionSnapshot,
  exportSessionToDocx,
  loadTurnsForExport,
} from '@state/history/sessionExports';
import { Button, Icon, Tooltip } from '@ui/kit';
import { ExportMenu } from '@ui/views/shared/ExportMenu';
import { strategyViewStyles } from '@ui/views/shared/strategyViewStyles';

export function CrossHeaderActions({ session, onResetSession }: { session: CrossSession; onResetSession: () => void }) {
  const { t } = useTranslation(['strategies', 'common']);
  const adaptive = session.variant.id === 'adaptive';
  const status = useStore(session.local, (s) => s.saveStatus);
  const failure = useStore(session.local, (s) => s.saveFailure);
  const sessionId = useStore(session.local, (s) => s.currentSessionId);
  const provisional = useStore(session.local, (s) => s.streamingTurn !== null);
  const newBusy = useStore(session.local, (s) => s.newSessionBusy);
  const analyses = useStore(session.local, (s) => s.analyses);
  const hasTurns = useStore(session.store, (s) => s.turns.length > 0);

  const colour =
    status === 'saved'
      ? strategyViewStyles.colors.saved
      : status === 'unsaved'
        ? strategyViewStyles.colors.unsaved
        : strategyViewStyles.colors.primary;
  const tooltip =
    status === 'saved'
      ? t('strategies:crossDialogue.view.actions.saved')
      : status === 'saving'
        ? t('strategies:crossDialogue.view.actions.saving')
        : status === 'unsaved'
          ? failure
            ? `${t('strategies:crossDialogue.view.actions.unsaved')} (${failure})`
            : t('strategies:crossDialogue.view.actions.unsaved')
          : t('strategies:crossDialogue.view.actions.saveSession');

  const exportMarkdown = async () => {
    const { turns } = await loadTurnsForExport(sessionId);
    if (turns.length === 0) {
      alert(t('common:alerts.noTurnsAvailable'));
      return;
    }
    try {
      downloadSessionMarkdown(sessionId, turns, analyses);
    } catch (error) {
      alert(t('common:alerts.exportError', { message: error instanceof Error ? error.message : String(error) }));
    }
  };
  const exportDocx = async () => {
    const { turns } = await loadTurnsForExport(sessionId);
    if (turns.length > 0) await exportSessionToDocx(sessionId, turns, analyses);
  };
  const copy = async () => {
    if (await copySessionToClipboard(sessionId)) alert(t('common:alerts.sessionCopied'));
  };

  return (
    <div className="flex items-center gap-2" data-testid="cross-header-actions">
      <Tooltip content={tooltip}>
        <Button
          variant="outline"
          size="icon"
          className="relative"
          style={{ color: colour, borderColor: colour }}
          disabled={status === 'saving' || (adaptive ? provisional : !hasTurns)}
          onClick={() => void session.save()}
          aria-label={tooltip}
          data-testid="cross-save"
          data-status={status}
        >
          {status === 'saving' ? (
            <Icon role="spinner" className="h-4 w-4 animate-spin" />
          ) : status === 'saved' ? (
            <Icon role="check" className="h-4 w-4" />
          ) : (
            <Icon role="disk" className="h-4 w-4" />
          )}
          {status === 'unsaved' && <span className="absolute -right-0.5 -top-0.5 h-2 w-2 rounded-full bg-red-500" />}
        </Button>
      </Tooltip>
      {sessionId && (
        <ExportMenu
          disabled={adaptive && provisional}
          onExportMarkdown={() => void exportMarkdown()}
          onExportSnapshot={() => void downloadSessionSnapshot(sessionId)}
          onExportDocx={() => void exportDocx()}
        />
      )}
      <Tooltip content={t('strategies:crossTrilogueAdaptive.view.tooltips.copySession')}>
        <Button
          variant="ghost"
          size="icon"
          disabled={provisional}
          onClick={() => void copy()}
          aria-label={t('strategies:crossTrilogueAdaptive.view.tooltips.copySession')}
        >
          <Icon role="copy" className="h-4 w-4" />
        </Button>
      </Tooltip>
      <Tooltip content={t('strategies:crossDialogue.view.actions.newSession')} delay={200}>
        <Button
          variant="ghost"
          size="icon"
          disabled={newBusy}
          onClick={() => void session.newSession(onResetSession)}
          aria-label={t('strategies:crossDialogue.view.actions.newSession')}
          data-testid="cross-new-session"
        >
          {newBusy ? (
            <Icon role="spinner" className="h-4 w-4 animate-spin" />
          ) : (
            <Icon role="file" className="h-4 w-4" />
          )}
        </Button>
      </Tooltip>
    </div>
  );
}
