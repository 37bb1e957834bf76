import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import { mergeClassNames } from './mergeClassNames';

export type TooltipSide = 'top' | 'bottom' | 'left' | 'right';

export interface TooltipProps {
  content: ReactNode;
  children: ReactNode;
  side?: TooltipSide;
  delay?: number;
  variant?: 'default' | 'header';
  compact?: boolean;
  /** false keeps the tooltip closed; anything else lets hovering open it. */
  open?: boolean;
  /** Placement is always computed from the anchor; kept for callers that ask for it. */
  preferPositioned?: boolean;
  maxWidth?: string;
  backgroundColor?: string;
  contentTextColor?: string;
  contentMaxWidth?: string;
  contentMaxHeight?: string;
  contentNoScroll?: boolean;
  className?: string;
}

const PORTAL_ID = 'tooltip-portal';
const GAP = 6;
const EDGE = 8;
// Time the pointer gets to cross from the anchor into rich content.
const LEAVE_GRACE_MS = 120;

/** Sent by a modal when it opens. */
export const MODAL_OPENED_EVENT = 'quillastro:modal-opened';

/** A modal is open and the element is not inside it. */
function behindModal(element: Element | null): boolean {
  if (typeof document === 'undefined') return false;
  const modal = document.querySelector('[aria-modal="true"]');
  return modal !== null && !(element && modal.contains(element));
}

function tooltipPortal(): HTMLElement {
  let node = document.getElementById(PORTAL_ID);
  if (!node) {
    node = document.createElement('div');
    node.id = PORTAL_ID;
    document.body.appendChild(node);
  }
  return node;
}

interface Placement {
  top: number;
  left: number;
}

/** Places the box beside the anchor on the asked side, flipping when it does not fit, then keeps it on screen. */
export function placeTooltip(
  anchor: { top: number; left: number; width: number; height: number },
  box: { width: number; height: number },
  side: TooltipSide,
  viewport: { width: number; height: number },
): Placement {
  const at = (s: TooltipSide): Placement => {
    switch (s) {
      case 'top':
        return { top: anchor.top - box.height - GAP, left: anchor.left + (anchor.width - box.width) / 2 };
      case 'bottom':
        return { top: anchor.top + anchor.height + GAP, left: anchor.left + (anchor.width - box.width) / 2 };
      case 'left':
        return { top: anchor.top + (anchor.height - box.height) / 2, left: anchor.left - box.width - GAP };
      case 'right':
        return { top: anchor.top + (anchor.height - box.height) / 2, left: anchor.left + anchor.width + GAP };
    }
  };
  const fits = (p: Placement) =>
    p.top >= EDGE &&
    p.left >= EDGE &&
    p.top + box.height <= viewport.height - EDGE &&
    p.left + box.width <= viewport.width - EDGE;
  const opposite: Record<TooltipSide, TooltipSide> = { top: 'bottom', bottom: 'top', left: 'right', right: 'left' };
  let placed = at(side);
  if (!fits(placed) && fits(at(opposite[side]))) placed = at(opposite[side]);
  const clamp = (v: number, size: number, limit: number) => Math.max(EDGE, Math.min(v, limit - size - EDGE));
  return { top: clamp(placed.top, box.height, viewport.height), left: clamp(placed.left, box.width, viewport.width) };
}

export function Tooltip({
  content,
  children,
  side = 'top',
  delay = 300,
  variant = 'default',
  compact,
  open,
  maxWidth,
  backgroundColor,
  contentTextColor,
  contentMaxWidth,
  contentMaxHeight,
  contentNoScroll,
  className,
}: TooltipProps) {
  const [visible, setVisible] = useState(false);
  const [placement, setPlacement] = useState<Placement | null>(null);
  const anchorRef = useRef<HTMLSpanElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const openTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const id = useId();
  const richContent = typeof content !== 'string' && typeof content !== 'number';
  const allowed = open !== false && content !== null && content !== undefined && content !== '';

  const clearTimers = () => {
    clearTimeout(openTimer.current);
    clearTimeout(closeTimer.current);
  };
  useEffect(() => clearTimers, []);
  // Hidden in the same render once the tooltip is no longer allowed or shown.
  if (!allowed && visible) setVisible(false);
  if (!visible && placement !== null) setPlacement(null);

  const show = useCallback(() => {
    clearTimers();
    if (!allowed || behindModal(anchorRef.current)) return;
    openTimer.current = setTimeout(() => setVisible(true), Math.max(0, delay));
  }, [allowed, delay]);

  const hide = useCallback(() => {
    clearTimers();
    if (richContent) closeTimer.current = setTimeout(() => setVisible(false), LEAVE_GRACE_MS);
    else setVisible(false);
  }, [richContent]);

  // A modal opening over the anchor hides its tooltip: nothing behind a modal is drawn over it.
  useEffect(() => {
    if (!visible) return;
    const onModal = () => {
      if (behindModal(anchorRef.current)) {
        clearTimers();
        setVisible(false);
      }
    };
    window.addEventListener(MODAL_OPENED_EVENT, onModal);
    return () => window.removeEventListener(MODAL_OPENED_EVENT, onModal);
  }, [visible]);

  useLayoutEffect(() => {
    if (!visible) return;
    const anchor = anchorRef.current?.getBoundingClientRect();
    const box = boxRef.current?.getBoundingClientRect();
    if (!anchor || !box) return;
    setPlacement(placeTooltip(anchor, box, side, { width: window.innerWidth, height: window.innerHeight }));
  }, [visible, side, content]);

  const boxStyle: CSSProperties = {
    position: 'fixed',
    top: placement?.top ?? 0,
    left: placement?.left ?? 0,
    visibility: placement ? 'visible' : 'hidden',
    maxWidth: maxWidth ?? contentMaxWidth ?? '320px',
    maxHeight: contentMaxHeight,
    overflowY: contentNoScroll ? 'visible' : contentMaxHeight ? 'auto' : undefined,
    backgroundColor: backgroundColor ?? (variant === 'header' ? '#f5f5f3' : '#291934'),
    color: contentTextColor ?? (variant === 'header' ? '#291934' : '#f8f9f4'),
    // Above every floating layer, the model lists (9999) included: a tooltip is always read on top.
    zIndex: 10000,
  };

  return (
    <>
      <span
        ref={anchorRef}
        className={mergeClassNames('inline-flex', className)}
        aria-describedby={visible ? id : undefined}
        onPointerEnter={show}
        onPointerLeave={hide}
        onFocus={show}
        onBlur={hide}
      >
        {children}
      </span>
      {visible &&
        createPortal(
          <div
            ref={boxRef}
            id={id}
            role="tooltip"
            data-variant={variant}
            style={boxStyle}
            className={mergeClassNames(
              'rounded-md shadow-md text-xs leading-snug whitespace-pre-line',
              variant === 'header' && 'border border-[#c9c2cc]',
              compact ? 'px-2 py-1' : 'px-3 py-2',
              !richContent && 'pointer-events-none',
            )}
            onPointerEnter={richContent ? () => clearTimers() : undefined}
            onPointerLeave={richContent ? hide : undefined}
          >
            {content}
          </div>,
          tooltipPortal(),
        )}
    </>
  );
}
