// A chart drawn once the chart library is in: the library loads with the first
// chart shown, not with the first screen. The cards of a session come first: a
// chart waits for their Markdown and is drawn in a frame after them, at the
// width its place had then, so that it does not wait on a measurement of its own.
// Charts are drawn one at a time, a frame apart: drawing one is costly, and
// several at once would hold the page's thread as long as all of them.
import { lazy, Suspense, useEffect, useRef, useState, type ReactElement } from 'react';
import type * as ChartParts from './chartParts';
import { loadMarkdownRenderer } from './MarkdownText';

export type ChartLibrary = typeof ChartParts;

export const loadChartLibrary = () => import('./chartParts');

interface ChartAreaProps {
  height: number;
  /** The chart, drawn with the loaded library's parts. */
  draw: (charts: ChartLibrary) => ReactElement;
}

const LoadedChartArea = lazy(() =>
  loadChartLibrary().then((charts) => ({
    default: ({ height, width, draw }: ChartAreaProps & { width: number }) => (
      <charts.ResponsiveContainer width="100%" height={height} initialDimension={{ width, height }}>
        {draw(charts)}
      </charts.ResponsiveContainer>
    ),
  })),
);

let lastTurn: Promise<void> = Promise.resolve();

/** A place in the line of charts to draw: `ready` when the charts before are drawn; `release` lets the next one go. */
function takeTurn(): { ready: Promise<void>; release: () => void } {
  let release = () => {};
  const drawn = new Promise<void>((resolve) => (release = resolve));
  const ready = lastTurn;
  lastTurn = ready.then(() => drawn);
  return { ready, release };
}

const afterFrame = (then: () => void) => requestAnimationFrame(() => setTimeout(then, 0));

/** A chart as wide as its parent and `height` pixels high. */
export function ChartArea({ height, draw }: ChartAreaProps) {
  const place = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | null>(null);
  const [turn] = useState(takeTurn);
  useEffect(() => {
    let live = true;
    const draw = () =>
      turn.ready.then(() => afterFrame(() => (live ? setWidth(place.current?.clientWidth ?? 0) : turn.release())));
    // A failed Markdown load is the cards' to report; the chart is drawn all the same.
    loadMarkdownRenderer().then(draw, draw);
    return () => {
      live = false;
      turn.release();
    };
  }, [turn]);
  // Drawn: the next chart goes a frame later.
  useEffect(() => {
    if (width !== null) afterFrame(turn.release);
  }, [width, turn]);
  const pending = <div style={{ width: '100%', height, minWidth: 0 }} aria-hidden data-chart-pending="" />;
  return (
    <div ref={place} style={{ width: '100%', minWidth: 0 }}>
      {width === null ? (
        pending
      ) : (
        <Suspense fallback={pending}>
          <LoadedChartArea height={height} width={width} draw={draw} />
        </Suspense>
      )}
    </div>
  );
}
