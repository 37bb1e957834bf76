import { Check, Clock, Loader2, Pencil, Trash2, X } from 'lucide-react';
import { memo, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { SessionHistoryEntry } from '@core/history/historyEntries';
import { formatDate, formatMoney, formatNumber } from '@core/localeFormat';
import { getStrategyLabel } from '@i18n';
import { Tooltip } from '@ui/kit';
import { ExportMenu } from '@ui/views/shared/ExportMenu';

export interface SessionHistoryItemProps {
  session: SessionHistoryEntry;
  isSelected: boolean;
  /** the session is being opened: the row says so until its screen shows it */
  isOpening?: boolean;
  /** drawn ahead of its "show more", kept out of sight and out of the list's rows until then */
  hidden?: boolean;
  onLoad: () => void;
  onRename: (title: string) => void;
  onDelete: () => void;
  /** Markdown */
  onExport: () => unknown;
  onExportSnapshot: () => unknown;
  onExportDocx: () => unknown;
}

const TOOLTIP_TITLE_LIMIT = 300;

const DAY: Intl.DateTimeFormatOptions = { day: '2-digit', month: '2-digit', year: 'numeric' };
const TIME: Intl.DateTimeFormatOptions = { hour: '2-digit', minute: '2-digit' };

function dayAndTime(date: Date, language: string) {
  if (Number.isNaN(date.getTime())) return { day: '—', time: '' };
  return { day: formatDate(date, language, DAY), time: formatDate(date, language, TIME) };
}

const stop = (event: MouseEvent) => event.stopPropagation();

/** A small square button of the row; its click never reaches the row. */
function IconButton({
  label,
  onClick,
  tooltip,
  children,
}: {
  label: string;
  onClick: () => void;
  tooltip?: boolean;
  children: ReactNode;
}) {
  const button = (
    <button
      type="button"
      aria-label={label}
      className={`flex h-6 w-6 cursor-pointer items-center justify-center rounded text-[#291934] ${tooltip ? 'bg-[#f5f6f4] hover:bg-[#291934] hover:text-[#f8f9f4]' : 'hover:bg-[#e0dee1]'}`}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
  return tooltip ? (
    <Tooltip compact content={label}>
      {button}
    </Tooltip>
  ) : (
    button
  );
}

/** A row: its box, drawn again alone when the row is shown, selected or being opened. */
export function SessionHistoryItem({
  session,
  isSelected,
  isOpening = false,
  hidden = false,
  ...actions
}: SessionHistoryItemProps) {
  const background = isSelected ? 'bg-[#e0dee1]' : 'bg-[#f5f6f4] hover:bg-[#e9e8e9]';
  return (
    <div
      className={`group relative w-full rounded-md ${background}`}
      // A row out of view is neither laid out nor painted: a long history grows by five rows at no cost for the others.
      style={{ contentVisibility: 'auto', containIntrinsicSize: 'auto 60px' }}
      hidden={hidden || undefined}
      data-testid={hidden ? undefined : 'history-row'}
      data-session-id={session.id}
      aria-current={isSelected || undefined}
      aria-busy={isOpening || undefined}
    >
      <RowContent session={session} isOpening={isOpening} {...actions} />
    </div>
  );
}

type RowContentProps = Omit<SessionHistoryItemProps, 'isSelected' | 'hidden'>;

/** What the row holds: its texts, tooltips and buttons, made once and kept when the row's box changes. */
const RowContent = memo(function RowContent({
  session,
  isOpening = false,
  onLoad,
  onRename,
  onDelete,
  onExport,
  onExportSnapshot,
  onExportDocx,
}: RowContentProps) {
  const { t, i18n } = useTranslation('orchestration');
  const language = i18n.language || 'fr-FR';
  const [renaming, setRenaming] = useState(false);
  const [draft, setDraft] = useState(session.title ?? '');
  const { day, time } = dayAndTime(session.date, language);

  const startRename = () => {
    setDraft(session.title ?? '');
    setRenaming(true);
  };
  const confirmRename = () => {
    const next = draft.trim();
    if (next && next !== session.title) onRename(next);
    setRenaming(false);
  };
  const cancelRename = () => {
    setDraft(session.title ?? '');
    setRenaming(false);
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') confirmRename();
    else if (event.key === 'Escape') cancelRename();
  };

  const tooltipText =
    session.initialPrompt ??
    (session.title
      ? session.title.length > TOOLTIP_TITLE_LIMIT
        ? `${session.title.slice(0, TOOLTIP_TITLE_LIMIT)}...`
        : session.title
      : session.preview);

  const details: string[] = [];
  details.push(`${session.turnCount} ${t('orchestration:sessionHistory.units.turn', { count: session.turnCount })}`);
  if (session.tokens_total > 0) {
    details.push(
      `${formatNumber(session.tokens_total, language)} ${t('orchestration:sessionHistory.units.token', { count: session.tokens_total })}`,
    );
  }
  if (session.cost_total > 0) details.push(formatMoney(session.cost_total, language, 4));

  const firstLine = (
    <div className="flex items-center gap-1 text-[10px] text-[#291934]">
      {isOpening ? <Loader2 className="h-3 w-3 animate-spin" aria-hidden /> : <Clock className="h-3 w-3" aria-hidden />}
      <span>{day}</span>
      <span>{time}</span>
      {isOpening && (
        <span className="ml-1 italic text-[#8c8491]" role="status">
          {t('orchestration:sessionHistory.labels.opening')}
        </span>
      )}
    </div>
  );
  const thirdLine = (
    <div className="truncate font-sans text-[10px] italic text-[#8c8491]" data-testid="history-row-details">
      {session.strategyId && (
        <>
          <span className="not-italic font-medium">
            {getStrategyLabel(session.strategyId, t('orchestration:sessionHistory.labels.unknownStrategy'))}
          </span>
          {' | '}
        </>
      )}
      {details.join(' | ')}
    </div>
  );

  return (
    <>
      {renaming ? (
        <div className="w-full px-2 py-[7px] text-left" onClick={stop}>
          {firstLine}
          <div className="my-0.5 flex items-center gap-1 pr-20">
            <input
              autoFocus
              value={draft}
              aria-label={t('orchestration:sessionHistory.tooltips.rename')}
              onChange={(event) => setDraft(event.target.value)}
              onKeyDown={onKey}
              onClick={stop}
              className="h-6 min-w-0 flex-1 rounded border border-border bg-white px-1.5 text-xs"
            />
            <IconButton label={t('common:actions.confirm')} onClick={confirmRename}>
              <Check className="h-3.5 w-3.5" aria-hidden />
            </IconButton>
            <IconButton label={t('common:actions.cancel')} onClick={cancelRename}>
              <X className="h-3.5 w-3.5" aria-hidden />
            </IconButton>
          </div>
          {thirdLine}
        </div>
      ) : (
        <button type="button" className="block w-full cursor-pointer px-2 py-[7px] pr-20 text-left" onClick={onLoad}>
          {firstLine}
          <Tooltip
            side="bottom"
            maxWidth="420px"
            backgroundColor="#f5f5f3"
            contentTextColor="#291934"
            contentMaxWidth="min(90vw, 560px)"
            contentMaxHeight="min(80vh, 420px)"
            className="block w-full min-w-0"
            content={tooltipText}
          >
            <span className="my-0.5 block w-full truncate text-xs text-[#291934]" data-testid="history-row-preview">
              {session.preview}
            </span>
          </Tooltip>
          {thirdLine}
        </button>
      )}
      <div className="absolute top-[5px] right-1.5 flex items-center gap-1" onClick={stop}>
        <IconButton label={t('orchestration:sessionHistory.tooltips.rename')} onClick={startRename} tooltip>
          <Pencil className="h-3 w-3" aria-hidden />
        </IconButton>
        <ExportMenu
          variant="compact"
          hoverBg="#f8f9f4"
          inactiveBg="#f5f6f4"
          onExportSnapshot={onExportSnapshot}
          onExportMarkdown={onExport}
          onExportDocx={onExportDocx}
        />
        <IconButton label={t('orchestration:sessionHistory.tooltips.delete')} onClick={onDelete} tooltip>
          <Trash2 className="h-3 w-3" aria-hidden />
        </IconButton>
      </div>
    </>
  );
});
