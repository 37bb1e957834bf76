// The header actions of a session view: save, export, copy, new session.
import { useTranslation } from 'react-i18next';
import type { SaveStatus } from '@core/session/saving';
import type { SynthesisRecord } from '@core/sessions/types';
import type { Turn } from '@core/service/types';
import {
  copySessionToClipboard,
  downloadSessionMarkdown,
  downloadSessionSnapshot,
  exportSessionToDocx,
} from '@state/history/sessionExports';
import { Button, Icon, Tooltip } from '@ui/kit';
import { ExportMenu } from '@ui/views/shared/ExportMenu';
import { strategyViewStyles } from '@ui/views/shared/strategyViewStyles';

export interface SessionHeaderActionsProps {
  /** prefix of the test ids: `<prefix>-header-actions`, `<prefix>-save`, `<prefix>-copy`, `<prefix>-new-session` */
  testIdPrefix: string;
  sessionId: string;
  status: SaveStatus;
  /** why the last save failed, shown after "unsaved" */
  failure?: string | null;
  saveDisabled: boolean;
  /** a turn still streams: exports wait for it, copy too */
  exportDisabled: boolean;
  copyDisabled: boolean;
  showExport?: boolean;
  /** the alert once the session is on the clipboard */
  copiedMessageKey?: string;
  newSessionBusy?: boolean;
  /** the turns and analyses the Markdown and Word exports write */
  exportContent: () => Promise<{ turns: Turn[]; records: SynthesisRecord[] }>;
  onSave: () => void;
  onNewSession: () => void;
}

export function SessionHeaderActions({
  testIdPrefix,
  sessionId,
  status,
  failure = null,
  saveDisabled,
  exportDisabled,
  copyDisabled,
  showExport = true,
  copiedMessageKey = 'common:alerts.sessionCopied',
  newSessionBusy = false,
  exportContent,
  onSave,
  onNewSession,
}: SessionHeaderActionsProps) {
  const { t } = useTranslation(['strategies', 'common']);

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
    const { turns, records } = await exportContent();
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
    const { turns, records } = await exportContent();
    if (turns.length > 0) await exportSessionToDocx(sessionId, turns, records);
  };
  const copy = async () => {
    if (await copySessionToClipboard(sessionId)) alert(t(copiedMessageKey));
  };

  return (
    <div className="flex items-center gap-2" data-testid={`${testIdPrefix}-header-actions`}>
      <Tooltip content={tooltip}>
        <Button
          variant="outline"
          size="icon"
          className="relative"
          style={{ color: colour, borderColor: colour }}
          disabled={saveDisabled}
          onClick={onSave}
          aria-label={tooltip}
          data-testid={`${testIdPrefix}-save`}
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
      {showExport && (
        <ExportMenu
          disabled={exportDisabled}
          onExportMarkdown={() => void exportMarkdown()}
          onExportSnapshot={() => void downloadSessionSnapshot(sessionId)}
          onExportDocx={() => void exportDocx()}
        />
      )}
      <Tooltip content={t('strategies:crossTrilogueAdaptive.view.tooltips.copySession')}>
        <Button
          variant="ghost"
          size="icon"
          disabled={copyDisabled}
          onClick={() => void copy()}
          aria-label={t('strategies:crossTrilogueAdaptive.view.tooltips.copySession')}
          data-testid={`${testIdPrefix}-copy`}
        >
          <Icon role="copy" className="h-4 w-4" />
        </Button>
      </Tooltip>
      <Tooltip content={t('strategies:crossDialogue.view.actions.newSession')} delay={200}>
        <Button
          variant="ghost"
          size="icon"
          disabled={newSessionBusy}
          onClick={onNewSession}
          aria-label={t('strategies:crossDialogue.view.actions.newSession')}
          data-testid={`${testIdPrefix}-new-session`}
        >
          {newSessionBusy ? (
            <Icon role="spinner" className="h-4 w-4 animate-spin" />
          ) : (
            <Icon role="file" className="h-4 w-4" />
          )}
        </Button>
      </Tooltip>
    </div>
  );
}
