// The turns of a session, in order. Only the turns near the screen are drawn: a
// long session is hundreds of cards, and each drawn card costs the page its
// Markdown, its layout and its painted tiles. A turn out of reach holds its
// place with a box of its last measured height (or the average of those
// measured), so that the scroll bar and what is on screen do not move.
import { useCallback, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import type { Turn } from '@core/service/types';

export interface VirtualizedTurnListProps<T = Turn> {
  turns: readonly T[];
  renderTurn: (turn: T, position: number) => ReactNode;
  spacing?: number;
  className?: string;
  style?: CSSProperties;
}

/** The height a turn never measured is given until it is. */
const FIRST_ESTIMATE_PX = 520;
/** How far beyond the visible part turns are drawn, in heights of the visible part. */
const REACH_SCREENS = 1;

/** The element whose scrolling moves the list, or null for the page. */
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === 'auto' || overflowY === 'scroll') return parent;
  }
  return null;
}

/** The visible span of the scroller, in the list's own coordinates. */
function visibleSpan(list: HTMLElement, scroller: HTMLElement | null): [number, number] {
  const top = list.getBoundingClientRect().top;
  if (!scroller) return [-top, -top + window.innerHeight];
  const box = scroller.getBoundingClientRect();
  return [box.top - top, box.top - top + scroller.clientHeight];
}

type Range = readonly [first: number, last: number];

interface Layout {
  range: Range;
  /** the height of each block, measured or estimated */
  heights: readonly number[];
  /** the height of a block never measured */
  fallback: number;
}

/** The positions to draw: those whose blocks meet the visible span widened by the reach. */
export function reachableRange(heights: readonly number[], [top, bottom]: [number, number]): Range {
  const reach = (bottom - top) * REACH_SCREENS;
  let first = heights.length;
  let last = -1;
  let offset = 0;
  for (let i = 0; i < heights.length; i++) {
    const end = offset + heights[i];
    if (end >= top - reach && offset <= bottom + reach) {
      first = Math.min(first, i);
      last = i;
    }
    offset = end;
  }
  return [first, last];
}

/**
 * Every turn in order, each in its own block followed by the spacing, keyed by
 * position; blocks out of reach are empty boxes of the turn's height. Each block
 * is marked `data-list-entry` with its position, so that a view can scroll to a
 * turn whether it is drawn or not.
 */
export function VirtualizedTurnList<T = Turn>({
  turns,
  renderTurn,
  spacing = 16,
  className,
  style,
}: VirtualizedTurnListProps<T>) {
  const listRef = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLElement | null>(null);
  const observer = useRef<ResizeObserver | null>(null);
  // Measured heights by position, with their sum for the average given to the others.
  const measured = useRef({ heights: new Map<number, number>(), sum: 0 });
  const count = turns.length;
  // What is drawn, and the heights of the boxes of what is not. Until laid out,
  // the last turns are drawn: a session shows its end.
  const [layout, setLayout] = useState<Layout>(() => ({
    range: [Math.max(0, count - 3), count - 1],
    heights: [],
    fallback: FIRST_ESTIMATE_PX + spacing,
  }));

  const update = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const m = measured.current;
    for (const [position, height] of m.heights)
      if (position >= count) {
        m.sum -= height;
        m.heights.delete(position);
      }
    const fallback = m.heights.size > 0 ? Math.round(m.sum / m.heights.size) : FIRST_ESTIMATE_PX + spacing;
    const heights = Array.from({ length: count }, (_, i) => m.heights.get(i) ?? fallback);
    // A list that is not laid out (hidden, or no layout at all) cannot know what is near: it draws everything.
    const range: Range =
      list.offsetHeight === 0 ? [0, count - 1] : reachableRange(heights, visibleSpan(list, scroller.current));
    setLayout((current) =>
      current.range[0] === range[0] &&
      current.range[1] === range[1] &&
      current.fallback === fallback &&
      current.heights.length === heights.length &&
      current.heights.every((h, i) => h === heights[i])
        ? current
        : { range, heights, fallback },
    );
  }, [count, spacing]);

  // Drawn blocks are measured. One above the visible part that changes height
  // moves the scroll position by as much, so that what is on screen stays put.
  const onResize = useCallback(
    (entries: ResizeObserverEntry[]) => {
      const list = listRef.current;
      if (!list) return;
      const m = measured.current;
      const fallback = m.heights.size > 0 ? Math.round(m.sum / m.heights.size) : FIRST_ESTIMATE_PX + spacing;
      const listTop = list.getBoundingClientRect().top;
      const [visibleTop] = visibleSpan(list, scroller.current);
      let shift = 0;
      for (const entry of entries) {
        const block = entry.target as HTMLElement;
        if (!block.isConnected || block.dataset.placeholder !== undefined) continue;
        const position = Number(block.dataset.listEntry);
        const height = block.offsetHeight;
        const before = m.heights.get(position);
        if (height === before) continue;
        m.sum += height - (before ?? 0);
        m.heights.set(position, height);
        // Only a block wholly above what is shown moves it; one in view grows in place.
        const was = before ?? fallback;
        if (block.getBoundingClientRect().top - listTop + was <= visibleTop) shift += height - was;
      }
      if (shift !== 0) {
        if (scroller.current) scroller.current.scrollTop += shift;
        else window.scrollBy(0, shift);
      }
      update();
    },
    [spacing, update],
  );

  // Follows the scroller, the window and the drawn blocks' sizes.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    scroller.current = scrollerOf(list);
    const target: HTMLElement | Window = scroller.current ?? window;
    let frame = 0;
    const schedule = () => {
      if (!frame)
        frame = requestAnimationFrame(() => {
          frame = 0;
          update();
        });
    };
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(onResize);
    observer.current = sizes;
    for (const block of list.querySelectorAll<HTMLElement>(':scope > [data-list-entry]:not([data-placeholder])'))
      sizes?.observe(block);
    update();
    target.addEventListener('scroll', schedule, { passive: true });
    window.addEventListener('resize', schedule);
    return () => {
      cancelAnimationFrame(frame);
      sizes?.disconnect();
      observer.current = null;
      target.removeEventListener('scroll', schedule);
      window.removeEventListener('resize', schedule);
    };
  }, [update, onResize]);

  const measure = useCallback((block: HTMLDivElement | null) => {
    if (block) observer.current?.observe(block);
  }, []);

  const [first, last] = layout.range;
  return (
    <div ref={listRef} className={className} style={{ width: '100%', overflowAnchor: 'none', ...style }}>
      {turns.map((turn, position) =>
        // The newest turn is always drawn: the views scroll to it as it comes.
        (position >= first && position <= last) || position === turns.length - 1 ? (
          <div key={position} ref={measure} data-list-entry={position} style={{ paddingBottom: spacing }}>
            {renderTurn(turn, position)}
          </div>
        ) : (
          <div
            key={position}
            data-list-entry={position}
            data-placeholder=""
            style={{ height: layout.heights[position] ?? layout.fallback }}
          />
        ),
      )}
    </div>
  );
}

export default VirtualizedTurnList;
