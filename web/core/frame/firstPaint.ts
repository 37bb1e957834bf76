// Code that the first screen does not draw is fetched after the page's first
// paint, so that the paint waits on no more script than it needs. The entry
// holds the gate (`holdUntilFirstPaint`) and opens it once its first render has
// been painted; without a holder (tests, another entry) nothing waits.

let gate: Promise<void> | null = null;
let open: () => void = () => {};

/** From now on, `afterFirstPaint` waits for `firstRenderDone` and the frame that paints it, and for `alsoFor`. */
export function holdUntilFirstPaint(alsoFor?: Promise<void>): void {
  gate ??= Promise.all([new Promise<void>((resolve) => (open = resolve)), alsoFor]).then(() => undefined);
}

/** The first render is in the page: the gate opens once a frame has painted it. */
export function firstRenderDone(): void {
  // A hidden page paints no frame: it has nothing to wait for.
  if (typeof requestAnimationFrame !== 'function' || document.visibilityState === 'hidden') open();
  // The frame whose callbacks run next is the one that paints the render; it is on
  // screen only once the frame after it begins. Opening earlier let the fetches
  // start before the paint they were meant to follow.
  else requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(open, 0)));
}

/**
 * Resolves once the first render has been painted (at once when nothing holds the gate).
 * The gate is read once the running script is done: a module evaluated before the entry
 * holds it (the entry's imports are) waits for the paint too.
 */
export function afterFirstPaint(): Promise<void> {
  return Promise.resolve().then(() => gate ?? undefined);
}

/** `load`, started only after the first paint. */
export const loadAfterFirstPaint =
  <T>(load: () => Promise<T>) =>
  (): Promise<T> =>
    afterFirstPaint().then(load);
