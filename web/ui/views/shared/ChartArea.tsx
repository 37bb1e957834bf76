// A session chart, loaded with the first chart shown rather than with the first
// screen; meanwhile a box of the chart's height holds its place.
import { lazy, Suspense } from 'react';
import type { LineChartProps } from './LineChart';

export const loadLineChart = () => import('./LineChart');

const LoadedLineChart = lazy(() => loadLineChart().then((m) => ({ default: m.LineChart })));

/** A line chart as wide as its parent and `height` pixels high. */
export function ChartArea(props: LineChartProps) {
  return (
    <Suspense
      fallback={<div style={{ width: '100%', height: props.height, minWidth: 0 }} aria-hidden data-chart-pending="" />}
    >
      <LoadedLineChart {...props} />
    </Suspense>
  );
}
