import { FolderClock } from 'lucide-react';
import { lazy, Suspense, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  LEFT_SIDEBAR_RAIL_WIDTH,
  clampLeftSidebarWidth,
  readStoredLeftSidebarWidth,
  storeLeftSidebarOpen,
  storeLeftSidebarWidth,
} from '@state/frame/leftSidebarState';
import { Button } from '@ui/kit/Button';
import { Icon } from '@ui/kit/icons';
import { Tooltip } from '@ui/kit/Tooltip';
import { useUiStore } from '@state/frame/useUiStore';
import { HistoryRail } from '@ui/history/HistoryRail';
import { useSnapshotImport } from '@ui/history/useSnapshotImport';
import { loadAfterFirstPaint } from '@core/frame/firstPaint';

export interface HistoryPanelProps {
  selectedSessionId: string | null;
  onSelectSession: (sessionId: string | null) => void;
  onLoadSession: (sessionId: string) => void;
}

const RAIL_IMPORT_DELAY_MS = 100;

// The open panel (its header, rows, exports and storage card) stays out of the first script.
const loadHistoryPanel = loadAfterFirstPaint(() => import('@ui/history/HistoryPanel'));
const HistoryPanel = lazy(loadHistoryPanel);
const HistoryHeader = lazy(() => loadHistoryPanel().then((m) => ({ default: m.HistoryHeader })));

async function recomputeStorageUsage() {
  const { recomputeStorageUsage: recompute } = await loadAfterFirstPaint(
    () => import('@state/history/sessionActions'),
  )();
  await recompute();
}

function setLeftSidebarOpen(open: boolean) {
  storeLeftSidebarOpen(open);
  useUiStore.getState().setLeftSidebarOpen(open);
}

/** The left sidebar: the session history, the import of a snapshot file and the storage gauge. */
export function LeftSidebar({ selectedSessionId, onSelectSession, onLoadSession }: HistoryPanelProps) {
  const isOpen = useUiStore((s) => s.leftSidebarOpen);
  const { importing, pick, fileInput } = useSnapshotImport({ onLoadSession, onSelectSession });

  // Measured when the sidebar first shows and each time its panel opens.
  const mounted = useRef(false);
  useEffect(() => {
    if (isOpen || !mounted.current) void recomputeStorageUsage();
    mounted.current = true;
  }, [isOpen]);

  // Fetched right after the first render, so that opening the panel does not wait for it.
  useEffect(() => {
    void loadHistoryPanel();
  }, []);

  const importFromRail = () => {
    if (!useUiStore.getState().leftSidebarOpen) setLeftSidebarOpen(true);
    pick(async () => {
      if (!useUiStore.getState().leftSidebarOpen) setLeftSidebarOpen(true);
      await new Promise((resolve) => setTimeout(resolve, RAIL_IMPORT_DELAY_MS));
    });
  };

  return (
    <>
      {fileInput}
      <LeftSidebarFrame
        header={
          <Suspense fallback={<div className="min-w-0 flex-1" />}>
            <HistoryHeader importing={importing} onImport={() => pick()} />
          </Suspense>
        }
        rail={<HistoryRail onImport={importFromRail} onOpenPanel={() => setLeftSidebarOpen(true)} />}
      >
        {isOpen && (
          <div className="flex h-full min-h-0 flex-col">
            <div className="mx-3 h-px shrink-0 bg-border" />
            <Suspense fallback={<div className="min-h-0 flex-1" />}>
              <HistoryPanel
                selectedSessionId={selectedSessionId}
                onSelectSession={onSelectSession}
                onLoadSession={onLoadSession}
              />
            </Suspense>
          </div>
        )}
      </LeftSidebarFrame>
    </>
  );
}

export interface LeftSidebarFrameProps {
  /** The panel's contents; mounted only while the panel is open. */
  children: ReactNode;
  /** Shown left of the close button at the top of the open panel. */
  header?: ReactNode;
  /** Shown below the history toggle in the collapsed rail. */
  rail?: ReactNode;
}

/** The history sidebar's frame: an open, resizable panel or a 48 px rail. */
export function LeftSidebarFrame({ children, header, rail }: LeftSidebarFrameProps) {
  const { t } = useTranslation('common');
  const isOpen = useUiStore((s) => s.leftSidebarOpen);
  const [width, setWidth] = useState(() => clampLeftSidebarWidth(readStoredLeftSidebarWidth(), window.innerWidth));
  const drag = useRef<{ startX: number; startWidth: number; width: number } | null>(null);

  useEffect(() => {
    const onResize = () => setWidth((w) => clampLeftSidebarWidth(w, window.innerWidth));
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const setOpen = setLeftSidebarOpen;

  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    drag.current = { startX: event.clientX, startWidth: width, width };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: React.PointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    const next = clampLeftSidebarWidth(
      drag.current.startWidth + event.clientX - drag.current.startX,
      window.innerWidth,
    );
    drag.current.width = next;
    setWidth(next);
  };
  const onPointerUp = () => {
    if (!drag.current) return;
    storeLeftSidebarWidth(drag.current.width);
    drag.current = null;
  };

  if (!isOpen) {
    return (
      <aside
        data-testid="left-sidebar-rail"
        style={{ width: LEFT_SIDEBAR_RAIL_WIDTH }}
        className="flex shrink-0 flex-col items-center border-r border-border bg-[#f5f6f4] py-3"
      >
        <Tooltip side="right" variant="header" compact content={t('common:leftSidebar.tooltipHistory')}>
          <Button
            variant="ghost"
            size="icon"
            aria-label={t('common:leftSidebar.tooltipHistory')}
            aria-expanded={false}
            onClick={() => setOpen(true)}
          >
            <FolderClock className="h-5 w-5 text-[#291934]" aria-hidden />
          </Button>
        </Tooltip>
        {rail}
      </aside>
    );
  }

  return (
    <aside
      data-testid="left-sidebar-panel"
      style={{ width }}
      className="relative flex shrink-0 flex-col border-r border-border bg-[#f5f6f4]"
    >
      <div className="flex h-12 shrink-0 items-center justify-end gap-1 pr-2 pl-3">
        {header}
        <Tooltip side="bottom" variant="header" compact content={t('common:actions.close')}>
          <Button
            variant="ghost"
            size="icon"
            aria-label={t('common:actions.close')}
            aria-expanded
            onClick={() => setOpen(false)}
          >
            <Icon role="chevronLeft" className="h-4 w-4" />
          </Button>
        </Tooltip>
      </div>
      <div className="min-h-0 flex-1 overflow-hidden">{children}</div>
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label={t('common:leftSidebar.resize')}
        aria-valuenow={width}
        data-testid="left-sidebar-resize"
        className="absolute top-0 right-0 h-full w-1.5 translate-x-1/2 cursor-col-resize hover:bg-[#c9c2cc]/60"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
      />
    </aside>
  );
}
