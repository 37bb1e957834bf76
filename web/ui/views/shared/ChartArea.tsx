// A chart drawn once the chart library is in: the library loads with the first
// chart shown, not with the first screen. The cards of a session come first: a
// chart waits for their Markdown and is drawn in a frame after them, at the
// width its place had then, so that it does not wait on a measurement of its own.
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

/** A chart as wide as its parent and `height` pixels high. */
export function ChartArea({ height, draw }: ChartAreaProps) {
  const place = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    const draw = () =>
      requestAnimationFrame(() => setTimeout(() => live && setWidth(place.current?.clientWidth ?? 0), 0));
    // A failed Markdown load is the cards' to report; the chart is drawn all the same.
    loadMarkdownRenderer().then(draw, draw);
    return () => {
      live = false;
    };
  }, []);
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
