// A chart drawn once the chart library is in: the library loads with the first
// chart shown, not with the first screen, and a blank area of the chart's size
// holds its place meanwhile.
import { lazy, Suspense, type ReactElement } from 'react';
import type * as ChartParts from './chartParts';

export type ChartLibrary = typeof ChartParts;

export const loadChartLibrary = () => import('./chartParts');

interface ChartAreaProps {
  height: number;
  /** The chart, drawn with the loaded library's parts. */
  draw: (charts: ChartLibrary) => ReactElement;
}

const LoadedChartArea = lazy(() =>
  loadChartLibrary().then((charts) => ({
    default: ({ height, draw }: ChartAreaProps) => (
      <charts.ResponsiveContainer width="100%" height={height}>
        {draw(charts)}
      </charts.ResponsiveContainer>
    ),
  })),
);

/** A chart as wide as its parent and `height` pixels high. */
export function ChartArea({ height, draw }: ChartAreaProps) {
  return (
    <Suspense fallback={<div style={{ width: '100%', height, minWidth: 0 }} aria-hidden />}>
      <LoadedChartArea height={height} draw={draw} />
    </Suspense>
  );
}
