// Brings a new turn into view with its header just below the sticky lines of
// the screen, and keeps it there while the content above settles.
import { SESSION_INFO_LINE_ID } from './SessionStickyHeader';

const GAP_PX = 8;
// Answers above lay out and charts draw for a moment after a turn arrives.
const SETTLE_CHECKS_MS = [600, 1200, 2000];

/** How much of the top of the scrolling column the sticky lines cover. */
export function stickyCover(container: HTMLElement): number {
  let cover = 0;
  for (const line of container.querySelectorAll<HTMLElement>(
    `#${SESSION_INFO_LINE_ID}, [data-testid="session-sticky-header"]`,
  ))
    cover = Math.max(cover, line.offsetHeight);
  return cover;
}

/** Where the column must be scrolled for the entry's start to sit under the sticky lines. */
export function entryScrollTop(container: HTMLElement, entry: HTMLElement): number {
  const offset = entry.getBoundingClientRect().top - container.getBoundingClientRect().top;
  return Math.max(0, container.scrollTop + offset - stickyCover(container) - GAP_PX);
}

/** Scrolls the column that holds `entry`; gives the function that stops following it. */
export function scrollEntryIntoView(entry: HTMLElement): () => void {
  const container = entry.closest<HTMLElement>('[data-main-scroll]');
  if (!container) {
    entry.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
    return () => {};
  }
  container.scrollTo({ top: entryScrollTop(container, entry), behavior: 'smooth' });
  const timers = SETTLE_CHECKS_MS.map((delay) =>
    setTimeout(() => {
      const top = entryScrollTop(container, entry);
      if (entry.isConnected && Math.abs(container.scrollTop - top) > 4) container.scrollTo({ top, behavior: 'auto' });
    }, delay),
  );
  // The user scrolling, clicking or typing takes over: nothing moves under their hand.
  const kinds = ['wheel', 'touchstart', 'keydown', 'pointerdown', 'focusin'] as const;
  const stop = () => {
    timers.forEach(clearTimeout);
    for (const kind of kinds) document.removeEventListener(kind, stop, true);
  };
  for (const kind of kinds) document.addEventListener(kind, stop, { capture: true, passive: true });
  return stop;
}

/**
 * Brings the newest entry into view, or, when the request failed, the error under
 * the list instead: it says why no entry came. Gives the function that stops following.
 */
export function scrollNewestIntoView(last: HTMLElement): () => void {
  const error = last.closest('[data-main-scroll]')?.querySelector<HTMLElement>('[data-next-turn-error]');
  if (error) {
    error.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' });
    return () => {};
  }
  return scrollEntryIntoView(last);
}
