import { memo, startTransition, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { findDeprecatedModels, formatDeprecatedModelsNotice } from '@core/history/deprecatedModels';
import { findSimilarPairs, HISTORY_PAGE_SIZE, type SessionHistoryEntry } from '@core/history/historyEntries';
import type { UnifiedLoadResult } from '@core/sessions/types';
import { translateStoredErrorMessage } from '@i18n/storedErrors';
import {
  downloadSessionMarkdown,
  downloadSessionSnapshot,
  exportSessionToDocx,
  loadTurnsForExport,
} from '@state/history/sessionExports';
import { ask } from '@state/frame/questions';
import { beginOpening, endOpening, isLatestOpening, useSessionOpening } from '@state/frame/sessionOpening';
import { deleteHistorySession, renameHistorySession } from '@state/history/sessionActions';
import { loadSessionUnified, loadSessionUnifiedAsync } from '@state/sessions/sessionLoaders';
import { useSessionStore } from '@state/sessions/useSessionStore';
import { ScrollArea, Tooltip } from '@ui/kit';
import { preloadSessionLibrariesWhenIdle } from '@ui/views/shared/sessionLibraries';
import { SessionHistoryItem } from './SessionHistoryItem';
import { useHistoryEntries } from './useHistoryEntries';

export interface SessionHistoryProps {
  selectedSessionId: string | null;
  onSelectSession: (sessionId: string | null) => void;
  onLoadSession: (sessionId: string) => void;
}

const TAG = '[SessionHistory]';
// A storage error is a DOMException, which not every engine makes an Error.
const errorText = (error: unknown) => {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : String(error);
};

async function loadForRow(sessionId: string): Promise<UnifiedLoadResult> {
  try {
    const result = loadSessionUnified(sessionId);
    if (result.success) return result;
  } catch (error) {
    console.warn(`${TAG} Load from the session store failed:`, error);
  }
  try {
    const result = await loadSessionUnifiedAsync(sessionId);
    // Only a session the store lacks is put back: opening one it holds writes nothing.
    if (result.success && result.snapshot && !useSessionStore.getState().sessions[sessionId])
      await useSessionStore.getState().saveSession(result.snapshot);
    return result;
  } catch (error) {
    console.error(`${TAG} Load from storage failed:`, sessionId, error);
    return { success: false, turns: [], sessionId, error: errorText(error) };
  }
}

const groupStarts = (count: number) =>
  Array.from({ length: Math.ceil(count / HISTORY_ROW_GROUP) }, (_, i) => i * HISTORY_ROW_GROUP);

interface RowActions {
  load: (entry: SessionHistoryEntry) => void;
  rename: (entry: SessionHistoryEntry, title: string) => void;
  remove: (entry: SessionHistoryEntry) => void;
  exportMarkdown: (sessionId: string) => unknown;
  exportSnapshot: (sessionId: string) => unknown;
  exportDocx: (sessionId: string) => unknown;
}

/**
 * A row, drawn again only when its session, its selection, its opening, its being
 * shown or the list's actions change: five more rows draw five rows.
 */
const HistoryRow = memo(function HistoryRow({
  entry,
  isSelected,
  isOpening,
  hidden,
  actions,
}: {
  entry: SessionHistoryEntry;
  isSelected: boolean;
  isOpening: boolean;
  hidden: boolean;
  actions: RowActions;
}) {
  // The same handlers while the session is the same: showing a row drawn ahead changes its box only.
  const handlers = useMemo(
    () => ({
      onLoad: () => actions.load(entry),
      onRename: (title: string) => actions.rename(entry, title),
      onDelete: () => actions.remove(entry),
      onExport: () => actions.exportMarkdown(entry.id),
      onExportSnapshot: () => actions.exportSnapshot(entry.id),
      onExportDocx: () => actions.exportDocx(entry.id),
    }),
    [entry, actions],
  );
  return (
    <SessionHistoryItem session={entry} isSelected={isSelected} isOpening={isOpening} hidden={hidden} {...handlers} />
  );
});

/** Rows per group: a long list is a few groups, and a group out of view is skipped whole. */
export const HISTORY_ROW_GROUP = 50;
const ROW_HEIGHT_GUESS = 64;

/**
 * Rows `from` to `to` of the list, in a box that the engine neither styles nor lays
 * out while it is out of view: "show more" costs the rows it adds and the group they
 * join, not every row shown. Rows from `shownTo` on are drawn ahead and hidden.
 */
const HistoryRowGroup = memo(function HistoryRowGroup({
  entries,
  from,
  to,
  shownTo,
  selectedSessionId,
  opening,
  actions,
}: {
  entries: SessionHistoryEntry[];
  from: number;
  to: number;
  shownTo: number;
  selectedSessionId: string | null;
  opening: string | null;
  actions: RowActions;
}) {
  return (
    <div
      className="flex flex-col gap-1"
      style={{ contentVisibility: 'auto', containIntrinsicSize: `auto ${(shownTo - from) * ROW_HEIGHT_GUESS}px` }}
      // A group of rows drawn ahead only takes no room in the list.
      hidden={shownTo === from || undefined}
    >
      {entries.slice(from, to).map((entry, i) => (
        <HistoryRow
          key={entry.id}
          entry={entry}
          isSelected={entry.id === selectedSessionId}
          isOpening={entry.id === opening}
          hidden={from + i >= shownTo}
          actions={actions}
        />
      ))}
    </div>
  );
});

/** The stored sessions, newest first, five more at each click. */
export function SessionHistory({ selectedSessionId, onSelectSession, onLoadSession }: SessionHistoryProps) {
  const { t } = useTranslation(['orchestration', 'common', 'errors']);
  const [shown, setShown] = useState(HISTORY_PAGE_SIZE);
  // Rows drawn so far, the next page's included once the page is idle: "show more" then only shows them.
  const [drawnAhead, setDrawnAhead] = useState(0);
  const { entries, mergedDuplicates } = useHistoryEntries();
  const opening = useSessionOpening((s) => s.opening);

  // A session opened from the list draws its cards without waiting for their code.
  const listsSessions = entries.length > 0;
  useEffect(() => (listsSessions ? preloadSessionLibrariesWhenIdle() : undefined), [listsSessions]);

  const nextPage = Math.min(entries.length, shown + HISTORY_PAGE_SIZE);
  useEffect(() => {
    if (drawnAhead >= nextPage) return undefined;
    // After the frame that shows what is asked now, and put aside for anything the user does meanwhile.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => startTransition(() => setDrawnAhead(nextPage)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [drawnAhead, nextPage]);

  useEffect(() => {
    if (mergedDuplicates.length > 0) {
      console.warn(
        `${TAG} Sessions listed more than once (merged); the duplicate clean-up can remove them:`,
        mergedDuplicates,
      );
    }
    for (const [a, b] of findSimilarPairs(entries)) {
      console.warn(`${TAG} Similar sessions (possible duplicate); consider the duplicate clean-up:`, a.id, b.id);
    }
  }, [entries, mergedDuplicates]);

  const askToDelete = (message: string) =>
    ask({ message, act: t('common:questions.delete'), keep: t('common:questions.keep') });

  const deleteRow = async (entry: SessionHistoryEntry) => {
    if (!(await askToDelete(t('orchestration:sessionHistory.confirmations.delete', { preview: entry.preview }))))
      return;
    try {
      await deleteHistorySession(entry.id);
    } catch (error) {
      // Storage still holds it: the row stays, and the user is told why.
      window.alert(t('orchestration:sessionHistory.messages.deleteError', { error: errorText(error) }));
      return;
    }
    if (entry.id === selectedSessionId) onSelectSession(null);
  };

  const loadRow = async (entry: SessionHistoryEntry) => {
    const ticket = beginOpening(entry.id);
    const result = await loadForRow(entry.id);
    // Another row or a new session was asked for meanwhile: that wins.
    if (!isLatestOpening(ticket)) return;
    if (!result.success) {
      endOpening(entry.id);
      const error = result.error
        ? translateStoredErrorMessage(result.error, (key, options) => t(key, options ?? {}) as string)
        : t('errors:sessionNotFoundOrCorrupted');
      window.alert(t('errors:sessionLoadFailed', { sessionId: entry.id, error }));
      if (await askToDelete(t('common:alerts.deleteSessionConfirm'))) await deleteRow(entry);
      return;
    }
    const notice = formatDeprecatedModelsNotice(findDeprecatedModels(result.snapshot?.config?.selectedModels ?? []));
    if (notice) window.alert(notice);
    onLoadSession(result.sessionId);
    onSelectSession(entry.id);
  };

  const turnsOrAlert = async (sessionId: string) => {
    const loaded = await loadTurnsForExport(sessionId);
    if (loaded.turns.length === 0) {
      window.alert(t('orchestration:sessionHistory.messages.noTurnsAvailable'));
      return null;
    }
    if (loaded.warning) console.warn(`${TAG} ${loaded.warning}`);
    return loaded;
  };

  const exportMarkdown = async (sessionId: string) => {
    try {
      const loaded = await turnsOrAlert(sessionId);
      if (loaded) downloadSessionMarkdown(sessionId, loaded.turns, loaded.syntheses ?? []);
    } catch (error) {
      window.alert(t('common:alerts.exportError', { message: errorText(error) }));
    }
  };
  const exportDocx = async (sessionId: string) => {
    try {
      const loaded = await turnsOrAlert(sessionId);
      if (loaded) await exportSessionToDocx(sessionId, loaded.turns, loaded.syntheses ?? []);
    } catch (error) {
      window.alert(t('common:alerts.exportError', { message: errorText(error) }));
    }
  };
  const exportSnapshot = async (sessionId: string) => {
    try {
      if (!(await downloadSessionSnapshot(sessionId))) window.alert(t('common:alerts.cannotExportSnapshot'));
    } catch (error) {
      window.alert(t('common:alerts.exportSnapshotError', { message: errorText(error) }));
    }
  };

  // The rows' actions stay the same objects; they call the latest handlers.
  const handlers = useRef({ loadRow, deleteRow, exportMarkdown, exportSnapshot, exportDocx });
  useLayoutEffect(() => {
    handlers.current = { loadRow, deleteRow, exportMarkdown, exportSnapshot, exportDocx };
  });
  const actions = useMemo<RowActions>(
    () => ({
      load: (entry) => void handlers.current.loadRow(entry),
      rename: (entry, title) => renameHistorySession(entry.id, title),
      remove: (entry) => void handlers.current.deleteRow(entry),
      exportMarkdown: (id) => handlers.current.exportMarkdown(id),
      exportSnapshot: (id) => handlers.current.exportSnapshot(id),
      exportDocx: (id) => handlers.current.exportDocx(id),
    }),
    [],
  );

  if (entries.length === 0) {
    return (
      <div
        className="flex h-full items-center justify-center px-3 text-center text-xs text-[#8c8491]"
        data-testid="history-empty"
      >
        {t('orchestration:sessionHistory.labels.noSessions')}
      </div>
    );
  }

  const hidden = entries.length - shown;
  const visible = Math.min(shown, entries.length);
  const drawn = Math.max(visible, Math.min(drawnAhead, entries.length));
  return (
    <ScrollArea className="h-full px-2 py-2" data-testid="session-history">
      <div className="flex flex-col gap-1">
        {groupStarts(drawn).map((from) => (
          <HistoryRowGroup
            key={from}
            entries={entries}
            from={from}
            to={Math.min(drawn, from + HISTORY_ROW_GROUP)}
            shownTo={Math.max(from, Math.min(visible, from + HISTORY_ROW_GROUP))}
            selectedSessionId={selectedSessionId}
            opening={opening}
            actions={actions}
          />
        ))}
        {hidden > 0 && (
          <Tooltip compact content={t('orchestration:sessionHistory.buttons.showMore')} className="mt-1 flex w-full">
            <button
              type="button"
              aria-label={t('orchestration:sessionHistory.buttons.showMore')}
              data-testid="history-show-more"
              className="flex w-full cursor-pointer items-center justify-center gap-1.5 rounded-md py-1 text-[#291934] hover:bg-[#e9e8e9]"
              onClick={() => setShown((n) => n + HISTORY_PAGE_SIZE)}
            >
              <span className="font-bold">···</span>
              <span className="text-[10px] text-[#8c8491]">({hidden})</span>
            </button>
          </Tooltip>
        )}
      </div>
    </ScrollArea>
  );
}
