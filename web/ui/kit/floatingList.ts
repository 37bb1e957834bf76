// Where a drop-down list drawn over the page goes: below its trigger unless
// there is clearly more room above, never past the window's edges; and the
// hook that keeps it by its trigger while the page scrolls or the window changes.
import { useLayoutEffect, useState, type CSSProperties, type RefObject } from 'react';

const GAP = 4;
const EDGE = 8;

export function placeFloatingList(
  trigger: { top: number; bottom: number; left: number; width: number },
  viewport: { width: number; height: number },
  minWidth = 0,
): CSSProperties {
  const limit = viewport.width < 768 ? 280 : 400;
  const below = viewport.height - trigger.bottom;
  const above = trigger.top;
  const openAbove = below < limit && above > below;
  const width = Math.max(trigger.width, minWidth);
  // A list wider than its trigger stays inside the window.
  const left = Math.max(EDGE, Math.min(trigger.left, viewport.width - width - EDGE));
  if (openAbove) {
    return { left, width, bottom: viewport.height - trigger.top + GAP, maxHeight: Math.min(above - EDGE, limit) };
  }
  return { left, width, top: trigger.bottom + GAP, maxHeight: Math.min(below - EDGE, limit) };
}

/** The fixed placement of an open list under `trigger`; null while closed or not yet measured. */
export function useFloatingPlacement(
  open: boolean,
  trigger: RefObject<HTMLElement | null>,
  minWidth = 0,
): CSSProperties | null {
  const [placement, setPlacement] = useState<CSSProperties | null>(null);
  useLayoutEffect(() => {
    if (!open) return;
    const place = () => {
      const rect = trigger.current?.getBoundingClientRect();
      if (rect)
        setPlacement(placeFloatingList(rect, { width: window.innerWidth, height: window.innerHeight }, minWidth));
    };
    place();
    window.addEventListener('resize', place);
    window.addEventListener('scroll', place, true);
    return () => {
      window.removeEventListener('resize', place);
      window.removeEventListener('scroll', place, true);
    };
  }, [open, trigger, minWidth]);
  return placement;
}
