import { FileJson, FileText, Upload } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { Button, Tooltip } from '@ui/kit';

export interface ExportMenuProps {
  onExportSnapshot: () => unknown;
  onExportMarkdown: () => unknown;
  /** The Word item is offered only when this is given. */
  onExportDocx?: () => unknown;
  variant?: 'default' | 'compact';
  accentColor?: string;
  hoverBg?: string;
  inactiveBg?: string;
  disabled?: boolean;
}

const CLOSE_DELAY_MS = 200;
const MENU_WIDTH = 220;

/**
 * The export choices of a session. Hovering the trigger opens them until the pointer
 * leaves; a click, a tap or Enter opens them until a choice, an outside press, Escape
 * or another click.
 */
export function ExportMenu({
  onExportSnapshot,
  onExportMarkdown,
  onExportDocx,
  variant = 'default',
  accentColor = '#291934',
  hoverBg = '#F8F9F4',
  inactiveBg,
  disabled = false,
}: ExportMenuProps) {
  const { t } = useTranslation('orchestration');
  const [position, setPosition] = useState<{ top: number; left: number } | null>(null);
  const [triggerHovered, setTriggerHovered] = useState(false);
  // Opened by a click or a key: leaving with the pointer does not close it.
  const [pinned, setPinned] = useState(false);
  const focusFirstItem = useRef(false);
  const triggerRef = useRef<HTMLSpanElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // A disabled menu never shows, even when it was open as it became disabled.
  const isOpen = position !== null && !disabled;

  const cancelClose = useCallback(() => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  }, []);
  const close = useCallback(() => {
    cancelClose();
    setPosition(null);
    setPinned(false);
  }, [cancelClose]);
  const scheduleClose = useCallback(() => {
    cancelClose();
    closeTimer.current = setTimeout(() => setPosition(null), CLOSE_DELAY_MS);
  }, [cancelClose]);

  const open = () => {
    cancelClose();
    if (disabled || isOpen || !triggerRef.current) return;
    const rect = triggerRef.current.getBoundingClientRect();
    setPosition({ top: rect.bottom + 4, left: rect.left + rect.width / 2 });
  };

  const onTriggerClick = (event: ReactMouseEvent) => {
    event.stopPropagation();
    if (disabled) return;
    if (isOpen && pinned) {
      close();
      return;
    }
    open();
    setPinned(true);
    // A click without a pointer (Enter or Space on the focused trigger) goes on with the keyboard.
    focusFirstItem.current = event.detail === 0;
  };

  const onMenuKey = (event: ReactKeyboardEvent) => {
    const items = [...(menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      triggerRef.current?.querySelector('button')?.focus();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    }
  };

  useEffect(() => cancelClose, [cancelClose]);

  useEffect(() => {
    if (!isOpen || !focusFirstItem.current) return;
    focusFirstItem.current = false;
    menuRef.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, [isOpen]);

  useEffect(() => {
    if (!isOpen) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Node;
      if (triggerRef.current?.contains(target) || menuRef.current?.contains(target)) return;
      close();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [isOpen, close]);

  const run = (action: () => unknown) => async (event: ReactMouseEvent) => {
    event.stopPropagation();
    // Chosen from the keyboard: once the menu is gone, the keyboard goes on from its trigger.
    const fromKeyboard = event.detail === 0;
    try {
      await action();
      close();
      if (fromKeyboard) {
        const now = document.activeElement;
        if (!now || now === document.body || menuRef.current?.contains(now))
          triggerRef.current?.querySelector('button')?.focus();
      }
    } catch (error) {
      // The menu stays open so that the choice can be made again.
      console.warn('[ExportMenu] Export action failed:', error);
    }
  };

  const items = [
    {
      key: 'snapshot',
      label: t('orchestration:sessionHistory.exportMenu.snapshot'),
      Glyph: FileJson,
      action: onExportSnapshot,
    },
    {
      key: 'markdown',
      label: t('orchestration:sessionHistory.exportMenu.markdown'),
      Glyph: Upload,
      action: onExportMarkdown,
    },
    ...(onExportDocx
      ? [
          {
            key: 'docx',
            label: t('orchestration:sessionHistory.exportMenu.docx'),
            Glyph: FileText,
            action: onExportDocx,
          },
        ]
      : []),
  ];

  const restingBg = inactiveBg ?? hoverBg;
  const compactStyle: CSSProperties = {
    backgroundColor: triggerHovered && !disabled ? accentColor : restingBg,
    color: triggerHovered && !disabled ? hoverBg : accentColor,
  };

  const trigger =
    variant === 'compact' ? (
      <button
        type="button"
        aria-label={t('orchestration:sessionHistory.tooltips.export')}
        aria-haspopup="menu"
        aria-expanded={isOpen}
        disabled={disabled}
        className="flex h-6 w-6 cursor-pointer items-center justify-center rounded transition-colors disabled:cursor-default disabled:opacity-50"
        style={compactStyle}
        onClick={onTriggerClick}
        onKeyDown={(event) => event.key === 'Escape' && isOpen && close()}
      >
        <Upload style={{ width: 14, height: 14 }} aria-hidden />
      </button>
    ) : (
      <Button
        variant="outline"
        size="sm"
        aria-label={t('orchestration:sessionHistory.tooltips.export')}
        aria-haspopup="menu"
        aria-expanded={isOpen}
        disabled={disabled}
        onClick={onTriggerClick}
        onKeyDown={(event) => event.key === 'Escape' && isOpen && close()}
      >
        <Upload style={{ width: 16, height: 16, color: accentColor }} aria-hidden />
      </Button>
    );

  return (
    <>
      <span
        ref={triggerRef}
        className="inline-flex"
        onMouseEnter={() => {
          setTriggerHovered(true);
          open();
        }}
        onMouseLeave={() => {
          setTriggerHovered(false);
          if (isOpen && !pinned) scheduleClose();
        }}
      >
        <Tooltip
          side="bottom"
          compact
          open={isOpen ? false : undefined}
          content={t('orchestration:sessionHistory.tooltips.export')}
        >
          {trigger}
        </Tooltip>
      </span>
      {isOpen &&
        createPortal(
          <div
            ref={menuRef}
            role="menu"
            data-testid="export-menu"
            className="overflow-hidden rounded-md border border-border shadow-lg"
            style={{
              position: 'fixed',
              top: position.top,
              left: position.left,
              transform: 'translateX(-50%)',
              minWidth: MENU_WIDTH,
              zIndex: 999999,
              backgroundColor: '#F8F8F5',
            }}
            onMouseEnter={cancelClose}
            onMouseLeave={() => !pinned && scheduleClose()}
            onClick={(event) => event.stopPropagation()}
            onKeyDown={onMenuKey}
          >
            {items.map(({ key, label, Glyph, action }, index) => (
              <button
                key={key}
                type="button"
                role="menuitem"
                className={`flex w-full cursor-pointer items-center gap-2 px-3 py-2 text-left font-strategy-title hover:bg-[#e2e0e3] ${index > 0 ? 'border-t border-border' : ''}`}
                style={{ fontSize: 11, fontWeight: 500, color: accentColor }}
                onClick={run(action)}
              >
                <Glyph style={{ width: 14, height: 14 }} aria-hidden />
                {label}
              </button>
            ))}
          </div>,
          document.body,
        )}
    </>
  );
}
