// Time-outs of the health probe counted in the page's own time. A timer
// cannot fire while the page's thread is held (a long answer laid out, a
// large value parsed); when it is released, the expired timer and an answer
// that came meanwhile wait side by side, and the timer may run first. So a
// hold counts for one step at most: the service is not declared silent for
// the time the page itself could not listen.

/** How often the time spent is looked at, and what one look counts at most. */
export const PAGE_TIME_STEP_MS = 100;

/**
 * Aborts `controller` once `ms` of the page's time have passed. Returns the
 * function that cancels it. A look that finds the thread was held counts
 * `2 × PAGE_TIME_STEP_MS` and never ends the wait itself, so whatever the
 * hold let in is read first.
 */
export function abortAfterPageTime(controller: AbortController, ms: number): () => void {
  let counted = 0;
  let last = performance.now();
  let timer: ReturnType<typeof setTimeout>;
  const look = () => {
    const now = performance.now();
    const held = now - last > 2 * PAGE_TIME_STEP_MS;
    counted += Math.min(now - last, 2 * PAGE_TIME_STEP_MS);
    last = now;
    if (counted >= ms && !held) controller.abort();
    else timer = setTimeout(look, Math.max(1, Math.min(PAGE_TIME_STEP_MS, ms - counted)));
  };
  timer = setTimeout(look, Math.min(PAGE_TIME_STEP_MS, ms));
  return () => clearTimeout(timer);
}
