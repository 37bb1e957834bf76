import { FolderClock } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  LEFT_SIDEBAR_RAIL_WIDTH, clampLeftSidebarWidth, readStoredLeftSidebarWidth, storeLeftSidebarOpen, storeLeftSidebarWidth,
} from '@state/frame/leftSidebarState';
import { Button, Icon, Tooltip } from '@ui/kit';
import { useUiStore } from '@state/frame/useUiStore';

export interface HistoryPanelProps {
  selectedSessionId: string | null;
  onSelectSession: (sessionId: string | null) => void;
  onLoadSession: (sessionId: string) => void;
}

/** Stands where the history panel goes until that panel exists. */
export function HistoryPanelSlot(_props: HistoryPanelProps) {
  const { t } = useTranslation('common');
  return <p className="px-2 py-6 text-center text-xs text-muted-foreground">{t('common:leftSidebar.historyUnavailable')}</p>;
}

export interface LeftSidebarFrameProps {
  /** The panel's contents; mounted only while the panel is open. */
  children: ReactNode;
}

/** The history sidebar's frame: an open, resizable panel or a 48 px rail. */
export function LeftSidebarFrame({ children }: LeftSidebarFrameProps) {
  const { t } = useTranslation('common');
  const isOpen = useUiStore((s) => s.leftSidebarOpen);
  const [width, setWidth] = useState(() => clampLeftSidebarWidth(readStoredLeftSidebarWidth(), window.innerWidth));
  const drag = useRef<{ startX: number; startWidth: number; width: number } | null>(null);

  useEffect(() => {
    const onResize = () => setWidth((w) => clampLeftSidebarWidth(w, window.innerWidth));
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const setOpen = (open: boolean) => {
    storeLeftSidebarOpen(open);
    useUiStore.getState().setLeftSidebarOpen(open);
  };

  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    drag.current = { startX: event.clientX, startWidth: width, width };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: React.PointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    const next = clampLeftSidebarWidth(drag.current.startWidth + event.clientX - drag.current.startX, window.innerWidth);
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
          <Button variant="ghost" size="icon" aria-label={t('common:leftSidebar.tooltipHistory')} aria-expanded={false} onClick={() => setOpen(true)}>
            <FolderClock className="h-5 w-5 text-[#291934]" aria-hidden />
          </Button>
        </Tooltip>
      </aside>
    );
  }

  return (
    <aside
      data-testid="left-sidebar-panel"
      style={{ width }}
      className="relative flex shrink-0 flex-col border-r border-border bg-[#f5f6f4]"
    >
      <div className="flex h-10 shrink-0 items-center justify-end px-2">
        <Tooltip side="bottom" variant="header" compact content={t('common:actions.close')}>
          <Button variant="ghost" size="icon" aria-label={t('common:actions.close')} aria-expanded onClick={() => setOpen(false)}>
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
