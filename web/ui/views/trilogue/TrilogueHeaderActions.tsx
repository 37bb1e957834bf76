// The header actions of a trilogue session: save, export, copy, new session.
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { synthesisRecords } from '@core/trilogue/session';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import {
  copySessionToClipboard,
  downloadSessionMarkdown,
  downloadSessionSnapshot,
  exportSessionToDocx,
  loadTurnsForExport,
} from '@state/history/sessionExports';
import type { TrilogueSession } from '@state/views/trilogueSession';
import { Button, Icon, Tooltip } from '@ui/kit';
import { ExportMenu } from '@ui/views/shared/ExportMenu';
import { strategyViewStyles } from '@ui/views/shared/strategyViewStyles';

export function TrilogueHeaderActions({
  session,
  onResetSession,
}: {
  session: TrilogueSession;
  onResetSession: () => void;
}) {
  const { t } = useTranslation(['strategies', 'common']);
  const status = useStore(session.local, (s) => s.saveStatus);
  const sessionId = useStore(session.local, (s) => s.sessionId);
  const provisional = useStore(session.local, (s) => s.provisional !== null);

  const colour =
    status === 'saved'
      ? strategyViewStyles.colors.saved
      : status === 'unsaved'
        ? strategyViewStyles.colors.unsaved
        : strategyViewStyles.colors.primary;
  const label =
    status === 'saved'
      ? t('strategies:crossDialogue.view.actions.saved')
      : status === 'saving'
        ? t('strategies:crossDialogue.view.actions.saving')
        : status === 'unsaved'
          ? t('strategies:crossDialogue.view.actions.unsaved')
          : t('strategies:crossDialogue.view.actions.saveSession');

  const analyses = async () => {
    const { turns } = await loadTurnsForExport(sessionId);
    return {
      turns,
      records: synthesisRecords(
        turns.filter((turn) => isSynthesisPseudoTurn(turn)),
        new Date().toISOString(),
      ),
    };
  };
  const exportMarkdown = async () => {
    const { turns, records } = await analyses();
    if (turns.length === 0) {
      alert(t('common:alerts.noTurnsAvailable'));
      return;
    }
    try {
      downloadSessionMarkdown(sessionId, turns, records);
    } catch (error) {
      alert(t('common:alerts.exportError', { message: error instanceof Error ? error.message : String(error) }));
    }
  };
  const exportDocx = async () => {
    const { turns, records } = await analyses();
    if (turns.length > 0) await exportSessionToDocx(sessionId, turns, records);
  };
  const copy = async () => {
    if (await copySessionToClipboard(sessionId)) alert(t('common:alerts.sessionCopied'));
  };

  return (
    <div className="flex items-center gap-2" data-testid="trilogue-header-actions">
      <Tooltip content={label}>
        <Button
          variant="outline"
          size="icon"
          className="relative"
          style={{ color: colour, borderColor: colour }}
          disabled={status === 'saving' || provisional}
          onClick={() => void session.save()}
          aria-label={label}
          data-testid="trilogue-save"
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
      <ExportMenu
        disabled={provisional}
        onExportMarkdown={() => void exportMarkdown()}
        onExportSnapshot={() => void downloadSessionSnapshot(sessionId)}
        onExportDocx={() => void exportDocx()}
      />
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
          onClick={() => session.newSession(onResetSession)}
          aria-label={t('strategies:crossDialogue.view.actions.newSession')}
          data-testid="trilogue-new-session"
        >
          <Icon role="file" className="h-4 w-4" />
        </Button>
      </Tooltip>
    </div>
  );
}
