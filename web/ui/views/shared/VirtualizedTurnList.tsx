// The turns of a session, in order. Only the turns near the screen are drawn: a
// long session is hundreds of cards, and each drawn card costs the page its
// Markdown, its layout and its painted tiles. A turn out of reach holds its
// place with a box of its last measured height (or the average of those
// measured), so that the scroll bar and what is on screen do not move.
//
// What is drawn follows the scroll in the frame that shows it, reaching ahead of
// a fast scroll. Whatever changes height above the visible part (a turn measured
// anew, the boxes taking a new average) moves the scroll position by as much in
// the same frame: the turn at the top of the visible part stays where it was.
import {
  memo,
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactElement,
  type ReactNode,
} from 'react';
import { flushSync } from 'react-dom';
import type { Turn } from '@core/service/types';
import { entryScrollTop } from './scrollToEntry';

export interface VirtualizedTurnListProps<T = Turn> {
  turns: readonly T[];
  renderTurn: (turn: T, position: number) => ReactNode;
  spacing?: number;
  className?: string;
  style?: CSSProperties;
  /** Names the session listed: the list of another session starts over, at its end. */
  listKey?: string;
}

/** The height a turn never measured is given until one is. */
const FIRST_ESTIMATE_PX = 520;
/** How far beyond the visible part turns are drawn, in heights of the visible part. */
const REACH_SCREENS = 1;
/**
 * While the list scrolls, turns are drawn this many steps of the scroll beyond the
 * reach, on both sides (a scroll may turn back): the page learns of a step only
 * once it is on screen, so what the next one uncovers must be drawn already.
 */
const STEPS_AHEAD = 2;
/** At most this many heights of the visible part ahead: a jump (a key, a click on the bar) is no motion to follow. */
const AHEAD_MAX_SCREENS = 12;
/** Scrolling has stopped once no step came for this long; the turns drawn ahead are let go. */
const SCROLL_IDLE_MS = 500;
/** The custom property that gives the boxes of turns never measured their height (named in their class too). */
const FALLBACK_HEIGHT = '--turn-list-fallback';

/** The element whose scrolling moves the list (the screen's marked column, else the nearest that scrolls), or null for the page. */
function scrollerOf(element: HTMLElement): HTMLElement | null {
  const column = element.closest<HTMLElement>('[data-main-scroll]');
  if (column) return column;
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === 'auto' || overflowY === 'scroll') return parent;
  }
  return null;
}

const scrollTopOf = (scroller: HTMLElement | null): number => (scroller ? scroller.scrollTop : window.scrollY);

/** The visible part of the scroller: its top on screen and its height. */
function viewport(scroller: HTMLElement | null): { top: number; height: number } {
  return scroller
    ? { top: scroller.getBoundingClientRect().top, height: scroller.clientHeight }
    : { top: 0, height: window.innerHeight };
}

type Range = readonly [first: number, last: number];

interface Layout {
  /** the session the layout is of */
  key: string | undefined;
  range: Range;
  /** the measured height of each block, where measured */
  heights: readonly (number | undefined)[];
  /** the height of a block never measured */
  fallback: number;
}

/** A block kept in place: where it was from the top of the visible part, at which scroll position. */
interface Anchor {
  position: number;
  offset: number;
  scrolled: number;
}

/** The positions to draw: those whose blocks meet the visible span widened by the reach and `ahead` pixels more. */
export function reachableRange(
  heights: readonly number[],
  [top, bottom]: [number, number],
  ahead = 0,
  screens = REACH_SCREENS,
): Range {
  const reach = (bottom - top) * screens + ahead;
  const from = top - reach;
  const to = bottom + reach;
  let first = heights.length;
  let last = -1;
  let offset = 0;
  for (let i = 0; i < heights.length; i++) {
    const end = offset + heights[i];
    if (end >= from && offset <= to) {
      first = Math.min(first, i);
      last = i;
    }
    offset = end;
  }
  return [first, last];
}

/**
 * Until laid out, the last two turns are drawn: a session shows its end, its last turn
 * at the top and the end of the one before under the sticky lines, all in its first frame.
 */
const initialLayout = (key: string | undefined, count: number, spacing: number): Layout => ({
  key,
  range: [Math.max(0, count - 2), count - 1],
  heights: [],
  fallback: FIRST_ESTIMATE_PX + spacing,
});

/** The block's top, from the top of the visible part. */
function offsetOf(list: HTMLElement, scroller: HTMLElement | null, position: number): number | null {
  const block = list.querySelector<HTMLElement>(`:scope > [data-list-entry="${position}"]`);
  return block ? block.getBoundingClientRect().top - viewport(scroller).top : null;
}

/**
 * The block to keep in place: the first that starts within the visible part, else
 * the one across its top. What changes above it moves nothing on screen.
 */
function anchorOf(list: HTMLElement, scroller: HTMLElement | null): Anchor | null {
  const { top, height } = viewport(scroller);
  const scrolled = scrollTopOf(scroller);
  const blocks = list.children as HTMLCollectionOf<HTMLElement>;
  // The blocks are in order: the first whose bottom is below the top is found by halving.
  let low = 0;
  let high = blocks.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (blocks[middle].getBoundingClientRect().bottom <= top) low = middle + 1;
    else high = middle;
  }
  if (low >= blocks.length) return null;
  const at = (block: HTMLElement, rect: DOMRect) => ({
    position: Number(block.dataset.listEntry),
    offset: rect.top - top,
    scrolled,
  });
  const across = blocks[low].getBoundingClientRect();
  if (across.top >= top || low + 1 >= blocks.length) return at(blocks[low], across);
  const next = blocks[low + 1].getBoundingClientRect();
  return next.top < top + height ? at(blocks[low + 1], next) : at(blocks[low], across);
}

/** Where the kept block must be now: where it was shown, moved by the scrolling since. */
function keptNow(held: Anchor | null, scroller: HTMLElement | null): { position: number; at: number } | null {
  return held && { position: held.position, at: held.offset - (scrollTopOf(scroller) - held.scrolled) };
}

/**
 * Scrolls the list's column so that its last block starts under the sticky lines;
 * false while the column is too short for it yet (what follows the list is drawn later).
 */
function showEnd(list: HTMLElement, scroller: HTMLElement | null): boolean {
  const lastBlock = list.querySelector<HTMLElement>(':scope > [data-list-entry]:last-child');
  if (!scroller || !lastBlock) return true;
  const target = entryScrollTop(scroller, lastBlock);
  scroller.scrollTop = target;
  return Math.abs(scroller.scrollTop - target) < 1;
}

interface BlockProps<T> {
  turn: T;
  position: number;
  render: (turn: T, position: number) => ReactNode;
}

/** A drawn turn: drawn again only when it or the way to draw it changes, not when the list scrolls. */
const Block = memo(function Block<T>({ turn, position, render }: BlockProps<T>) {
  return <>{render(turn, position)}</>;
}) as <T>(props: BlockProps<T>) => ReactElement;

/**
 * The box of a turn not drawn: its measured height, else the list's average (a custom property), given
 * by a class rather than its own style, so that the engine styles all such boxes as one.
 */
const Box = memo(function Box({ position, height }: { position: number; height: number | undefined }) {
  return height === undefined ? (
    <div data-list-entry={position} data-placeholder="" className="h-(--turn-list-fallback)" />
  ) : (
    <div data-list-entry={position} data-placeholder="" style={{ height }} />
  );
});

/**
 * Every turn in order, each in its own block followed by the spacing, keyed by
 * position; blocks out of reach are empty boxes of the turn's height. Each block
 * is marked `data-list-entry` with its position, so that a view can scroll to a
 * turn whether it is drawn or not.
 */
function TurnList<T = Turn>({
  turns,
  renderTurn,
  spacing = 16,
  className,
  style,
  listKey,
}: VirtualizedTurnListProps<T>) {
  const listRef = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLElement | null>(null);
  const observer = useRef<ResizeObserver | null>(null);
  // Measured heights by position, with their sum for the average given to the others.
  const measured = useRef({ heights: new Map<number, number>(), sum: 0 });
  // The scroll position last seen and the last step of the user's, in pixels; 0 once scrolling stopped.
  const step = useRef({ top: null as number | null, by: 0 });
  // The block at the top of the visible part, as last laid out.
  const anchor = useRef<Anchor | null>(null);
  // The list shows its end once laid out.
  const endPending = useRef(false);
  // A session put on screen, until its second frame: 'first' until its first layout, then that frame's request.
  const opening = useRef<'first' | number | null>(null);
  // The end was shown and not scrolled from since, and the column's height when it last was.
  const endShown = useRef(false);
  const endHeight = useRef(0);
  const count = turns.length;
  // What is drawn, and the heights of the boxes of what is not.
  const [stored, setLayout] = useState<Layout>(() => initialLayout(listKey, count, spacing));
  const layout = stored.key === listKey ? stored : initialLayout(listKey, count, spacing);

  /**
   * Draws what is near the visible part. With a block to keep (its position, and
   * where it must be from the top of the visible part), the visible part is the
   * one it will be once that block is back in place.
   */
  const update = useCallback(
    (kept: { position: number; at: number } | null = null, near = false) => {
      const list = listRef.current;
      if (!list) return;
      const m = measured.current;
      for (const [position, height] of m.heights)
        if (position >= count) {
          m.sum -= height;
          m.heights.delete(position);
        }
      const average = m.heights.size > 0 ? Math.round(m.sum / m.heights.size) : FIRST_ESTIMATE_PX + spacing;
      const known = Array.from({ length: count }, (_, i) => m.heights.get(i));
      const { top: viewTop, height: viewHeight } = viewport(scroller.current);
      const listTop = viewTop - list.getBoundingClientRect().top;
      // A list that is not laid out (hidden, or no layout at all) cannot know what is near: it draws everything.
      const laidOut = list.offsetHeight > 0;
      const ahead = near ? 0 : Math.min(step.current.by * STEPS_AHEAD, viewHeight * AHEAD_MAX_SCREENS);
      setLayout((current) => {
        const same = current.key === listKey;
        const rangeWith = (fallback: number): Range => {
          const heights = known.map((h) => h ?? fallback);
          let top = listTop;
          if (kept && kept.position < count) {
            let blockTop = 0;
            for (let i = 0; i < kept.position; i++) blockTop += heights[i];
            top = blockTop - kept.at;
          }
          return laidOut
            ? reachableRange(heights, [top, top + viewHeight], ahead, near ? 0 : REACH_SCREENS)
            : [0, count - 1];
        };
        // A new height for the boxes restyles the whole list, drawn turns included: it is
        // given only where a box takes it, and not while only what is in view is drawn.
        let fallback = same ? current.fallback : average;
        let range = rangeWith(fallback);
        const boxed = (h: number | undefined, i: number) =>
          h === undefined && i !== count - 1 && (i < range[0] || i > range[1]);
        if (!near && fallback !== average && known.some(boxed)) range = rangeWith((fallback = average));
        return same &&
          current.range[0] === range[0] &&
          current.range[1] === range[1] &&
          current.fallback === fallback &&
          current.heights.length === known.length &&
          current.heights.every((h, i) => h === known[i])
          ? current
          : { key: listKey, range, heights: known, fallback };
      });
    },
    [count, spacing, listKey],
  );

  /** Moves the scroll position by `by` pixels without counting it as a step of the user's. */
  const scrollBy = useCallback((by: number) => {
    if (by === 0) return;
    if (scroller.current) scroller.current.scrollTop += by;
    else window.scrollBy(0, by);
    if (step.current.top !== null) step.current.top += by;
  }, []);

  /** Notes the heights of the drawn blocks; whether any changed. */
  const measureDrawn = useCallback((list: HTMLElement): boolean => {
    const m = measured.current;
    let changed = false;
    for (const block of list.querySelectorAll<HTMLElement>(':scope > [data-list-entry]:not([data-placeholder])')) {
      const position = Number(block.dataset.listEntry);
      const height = block.offsetHeight;
      const before = m.heights.get(position);
      if (height === before) continue;
      m.sum += height - (before ?? 0);
      m.heights.set(position, height);
      changed = true;
    }
    return changed;
  }, []);

  /**
   * Draws what is near now, in this frame: the blocks drawn are measured at once,
   * and the range drawn again with their heights until it holds (a block drawn and
   * let go unmeasured would leave a box of another height). The block last kept
   * stays where it was shown, moved only by the scrolling since; then the block
   * to keep next is noted. `near`: only what is in view, the boxes as they are.
   */
  const redraw = useCallback(
    (near = false) => {
      const list = listRef.current;
      if (!list) return;
      const kept = keptNow(anchor.current, scroller.current);
      for (let pass = 0; pass < 3; pass += 1) {
        flushSync(() => update(kept, near));
        const changed = measureDrawn(list);
        const offset = kept && offsetOf(list, scroller.current, kept.position);
        if (kept && offset !== null) scrollBy(offset - kept.at);
        if (!changed) break;
      }
      anchor.current = anchorOf(list, scroller.current);
      if (endShown.current && scroller.current) endHeight.current = scroller.current.scrollHeight;
    },
    [update, scrollBy, measureDrawn],
  );

  /**
   * Shows the session's end, once laid out: its last turn under the sticky lines,
   * kept there. Until the column is long enough for it, again at each change.
   */
  const showEndNow = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    endPending.current = !showEnd(list, scroller.current);
    endShown.current = true;
    endHeight.current = scroller.current?.scrollHeight ?? 0;
    step.current = { top: scrollTopOf(scroller.current), by: 0 };
    anchor.current = anchorOf(list, scroller.current);
  }, []);

  // Drawn blocks change height (measured first, Markdown laid out, a window resized).
  const onResize = useCallback(() => {
    if (endPending.current) showEndNow();
    if (listRef.current) measureDrawn(listRef.current);
    if (opening.current === 'first') {
      // The first frame of a session put on screen shows what is in view, as soon as it can;
      // what lies beyond and the boxes' heights follow in the next frame.
      opening.current = requestAnimationFrame(() => {
        opening.current = null;
        redraw();
      });
    }
    redraw(opening.current !== null);
  }, [measureDrawn, redraw, showEndNow]);

  // Another session (or the first): its heights are its own, and it shows its end. That waits for the
  // measurements of its first layout, which come before that layout is painted: no layout is forced for it.
  useLayoutEffect(() => {
    measured.current = { heights: new Map(), sum: 0 };
    anchor.current = null;
    if (typeof opening.current === 'number') cancelAnimationFrame(opening.current);
    opening.current = 'first';
    const list = listRef.current;
    if (!list) return;
    scroller.current = scrollerOf(list);
    endPending.current = true;
    endShown.current = false;
    if (typeof ResizeObserver === 'undefined') showEndNow();
  }, [listKey, showEndNow]);

  // Follows the scroller, the window and the drawn blocks' sizes.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    scroller.current ??= scrollerOf(list);
    const target: HTMLElement | Window = scroller.current ?? window;
    let frame = 0;
    let idle: ReturnType<typeof setTimeout> | undefined;
    const schedule = () => {
      if (!frame)
        frame = requestAnimationFrame(() => {
          frame = 0;
          redraw();
        });
    };
    // A scroll is drawn in the frame that shows it: the range follows at once, and reaches ahead of the motion.
    const onScroll = () => {
      const top = scrollTopOf(scroller.current);
      // The list's own moves (keeping what is shown in place) are drawn already.
      if (top === step.current.top) return;
      const column = scroller.current;
      if (endShown.current && column && step.current.top !== null && top < step.current.top) {
        // The column's content changed under the end it shows (a text drawn anew, shorter for a moment), and the
        // engine pulled the position back to fit: no scroll of the user's, whose scrolling changes no height.
        if (column.scrollHeight !== endHeight.current) {
          showEndNow();
          redraw();
          return;
        }
      }
      // The user scrolls: the end is no longer what is to be shown.
      endPending.current = false;
      endShown.current = false;
      step.current = { top, by: step.current.top === null ? 0 : Math.abs(top - step.current.top) };
      redraw();
      clearTimeout(idle);
      idle = setTimeout(() => {
        step.current.by = 0;
        schedule();
      }, SCROLL_IDLE_MS);
    };
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(onResize);
    observer.current = sizes;
    for (const block of list.querySelectorAll<HTMLElement>(':scope > [data-list-entry]:not([data-placeholder])'))
      sizes?.observe(block);
    // The boxes (drawn again with a new average) and whatever shares the column (a line above that grows)
    // move the drawn turns without resizing them: the list and the column's content are watched too.
    sizes?.observe(list);
    const content = scroller.current?.firstElementChild;
    if (content && content !== list) sizes?.observe(content);
    // Drawn with the commit that follows (no flush inside an effect); their measurement then keeps the
    // anchor. A list about to show its end draws nothing else before.
    if (!endPending.current) update(keptNow(anchor.current, scroller.current));
    target.addEventListener('scroll', onScroll, { passive: true });
    window.addEventListener('resize', schedule);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(idle);
      sizes?.disconnect();
      observer.current = null;
      target.removeEventListener('scroll', onScroll);
      window.removeEventListener('resize', schedule);
    };
  }, [update, redraw, onResize, showEndNow]);

  const measure = useCallback((block: HTMLDivElement | null) => {
    if (block) observer.current?.observe(block);
  }, []);

  const [first, last] = layout.range;
  const listStyle = { width: '100%', overflowAnchor: 'none', [FALLBACK_HEIGHT]: `${layout.fallback}px`, ...style };
  return (
    <div ref={listRef} className={className} style={listStyle as CSSProperties}>
      {turns.map((turn, position) =>
        // The newest turn is always drawn: the views scroll to it as it comes.
        (position >= first && position <= last) || position === turns.length - 1 ? (
          <div key={position} ref={measure} data-list-entry={position} style={{ paddingBottom: spacing }}>
            <Block turn={turn} position={position} render={renderTurn} />
          </div>
        ) : (
          <Box key={position} position={position} height={layout.heights[position]} />
        ),
      )}
    </div>
  );
}

/** Drawn again only when its own properties change, not with every change of the screen around it. */
export const VirtualizedTurnList = memo(TurnList) as typeof TurnList;

export default VirtualizedTurnList;
