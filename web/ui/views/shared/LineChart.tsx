// The session's line charts, drawn as a few SVG elements: each line is one path
// and its dots another, whatever the number of turns, so that a chart of a
// 200-turn session is drawn in a few milliseconds and redrawn as cheaply. Points
// share a category axis (the turn), evenly spread over the width; the value axis
// has round ticks. Hovering shows the nearest point's values.
import { useLayoutEffect, useRef, useState, type ReactNode, type MouseEvent } from 'react';
import {
  dotsPath,
  highestValue,
  labelledPositions,
  linearPath,
  monotonePath,
  roundTicks,
  type Point,
} from '@core/debate/chartGeometry';

export interface ChartSeries {
  /** the field of each point that the line follows */
  key: string;
  name: string;
  color: string;
  width: number;
  dash?: string;
  curve?: 'linear' | 'monotone';
  /** radius of the dots at the points; none without */
  dot?: number;
  /** the dot of the hovered point (radius 4 in the line's colour by default) */
  activeDot?: { r: number; fill?: string };
}

export interface LineChartProps {
  points: readonly object[];
  /** the field holding each point's category (its label on the axis) */
  category: string;
  series: readonly ChartSeries[];
  height: number;
  yAxis: { width?: number; domain?: readonly [number, number]; format?: (value: number) => string };
  legend?: boolean;
  /** what the hover box shows of a point */
  tooltip: (point: Record<string, unknown>) => ReactNode;
}

const MARGIN = { top: 4, right: 4, left: 0, bottom: 0 };
const X_AXIS_HEIGHT = 30;
const LEGEND_HEIGHT = 22;
const TICK_SIZE = 6;
const FONT_SIZE = 10;
/** About the width of a digit of the axis labels: the last label is kept inside the chart. */
const LABEL_CHAR_PX = FONT_SIZE * 0.6;
const AXIS_COLOR = '#666';
const GRID_COLOR = '#ccc';

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** The runs of consecutive points that have a value: a missing value breaks the line. */
function runs(
  points: readonly Record<string, unknown>[],
  key: string,
  x: (i: number) => number,
  y: (v: number) => number,
) {
  const all: Point[][] = [];
  let run: Point[] = [];
  points.forEach((point, i) => {
    const value = point[key];
    if (finite(value)) run.push([x(i), y(value)]);
    else if (run.length > 0) {
      all.push(run);
      run = [];
    }
  });
  if (run.length > 0) all.push(run);
  return all;
}

function Legend({ series }: { series: readonly ChartSeries[] }) {
  return (
    <ul
      style={{
        display: 'flex',
        flexWrap: 'wrap',
        justifyContent: 'center',
        columnGap: 10,
        height: LEGEND_HEIGHT,
        fontSize: 11,
        fontWeight: 600,
        margin: 0,
        padding: 0,
      }}
      data-chart-legend=""
    >
      {series.map((s) => (
        <li key={s.key} style={{ display: 'inline-flex', alignItems: 'center', gap: 4, color: s.color }}>
          <svg width={14} height={14} viewBox="0 0 32 32" aria-hidden>
            <line x1={0} y1={16} x2={32} y2={16} stroke={s.color} strokeWidth={4} strokeDasharray={s.dash} />
          </svg>
          {s.name}
        </li>
      ))}
    </ul>
  );
}

/** A line chart as wide as its parent and `height` pixels high. */
export function LineChart({ points: given, category, series, height, yAxis, legend = false, tooltip }: LineChartProps) {
  const points = given as readonly Record<string, unknown>[];
  const place = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const [hover, setHover] = useState<{ index: number; x: number; y: number } | null>(null);
  // Measured before the first paint, and again when the place changes width.
  useLayoutEffect(() => {
    const element = place.current;
    if (!element) return;
    setWidth(element.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const sizes = new ResizeObserver(() => setWidth(element.clientWidth));
    sizes.observe(element);
    return () => sizes.disconnect();
  }, []);

  const left = MARGIN.left + (yAxis.width ?? 60);
  const right = Math.max(left, width - MARGIN.right);
  const top = MARGIN.top;
  const bottom = Math.max(top, height - MARGIN.bottom - X_AXIS_HEIGHT - (legend ? LEGEND_HEIGHT : 0));
  const count = points.length;
  const spacing = count > 1 ? (right - left) / (count - 1) : 0;
  const x = (i: number) => (count > 1 ? left + i * spacing : (left + right) / 2);
  const ticks = yAxis.domain
    ? roundTicks(yAxis.domain[0], yAxis.domain[1])
    : roundTicks(
        0,
        highestValue(
          points,
          series.map((s) => s.key),
        ),
      );
  const [low, high] = [ticks[0], ticks[ticks.length - 1]];
  const y = (v: number) => bottom - ((v - low) / (high - low || 1)) * (bottom - top);
  const format = yAxis.format ?? String;
  const labels = points.map((p) => String(p[category] ?? ''));
  const widest = labels.reduce((w, label) => Math.max(w, label.length), 0) * LABEL_CHAR_PX;
  // The last label is moved inside the chart; one it would then meet is left out.
  const labelX = (i: number) => Math.min(x(i), width - (labels[i].length * LABEL_CHAR_PX) / 2);
  const labelled = labelledPositions(count, spacing, widest).filter(
    (i, k, all) => k !== all.length - 2 || x(i) + widest + 5 <= labelX(all[k + 1]),
  );

  const onMove = (event: MouseEvent<SVGSVGElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const at = event.clientX - box.left;
    if (count === 0 || at < left - spacing / 2 || at > right + spacing / 2) return setHover(null);
    const index = count > 1 ? Math.min(count - 1, Math.max(0, Math.round((at - left) / spacing))) : 0;
    setHover({ index, x: at, y: event.clientY - box.top });
  };

  const shown = hover && points[hover.index];
  return (
    <div ref={place} style={{ position: 'relative', width: '100%', height, minWidth: 0 }} data-chart="">
      {width > 0 && (
        <svg
          width={width}
          height={height - (legend ? LEGEND_HEIGHT : 0)}
          onMouseMove={onMove}
          onMouseLeave={() => setHover(null)}
        >
          <g stroke={GRID_COLOR} strokeDasharray="3 3" fill="none">
            {ticks.map((t) => (
              <line key={`h${t}`} x1={left} x2={right} y1={y(t)} y2={y(t)} />
            ))}
            {labelled.map((i) => (
              <line key={`v${i}`} x1={x(i)} x2={x(i)} y1={top} y2={bottom} />
            ))}
          </g>
          <g stroke={AXIS_COLOR} fill="none">
            <line x1={left} x2={left} y1={top} y2={bottom} />
            <line x1={left} x2={right} y1={bottom} y2={bottom} />
            <path
              d={
                ticks.map((t) => `M${left - TICK_SIZE},${y(t)}h${TICK_SIZE}`).join('') +
                labelled.map((i) => `M${x(i)},${bottom}v${TICK_SIZE}`).join('')
              }
            />
          </g>
          <g fill={AXIS_COLOR} fontSize={FONT_SIZE} data-y-ticks="">
            {ticks.map((t) => (
              <text key={t} x={left - TICK_SIZE - 2} y={y(t)} dy="0.355em" textAnchor="end">
                {format(t)}
              </text>
            ))}
          </g>
          <g fill={AXIS_COLOR} fontSize={FONT_SIZE} data-x-ticks="">
            {labelled.map((i) => (
              <text key={i} x={labelX(i)} y={bottom + TICK_SIZE + 2} dy="0.71em" textAnchor="middle">
                {labels[i]}
              </text>
            ))}
          </g>
          {shown && <line x1={x(hover.index)} x2={x(hover.index)} y1={top} y2={bottom} stroke={GRID_COLOR} />}
          {series.map((s) => {
            const parts = runs(points, s.key, x, y);
            const draw = s.curve === 'monotone' ? monotonePath : linearPath;
            return (
              <g key={s.key} data-series={s.key}>
                <path
                  d={parts.map(draw).join('')}
                  fill="none"
                  stroke={s.color}
                  strokeWidth={s.width}
                  strokeDasharray={s.dash}
                />
                {s.dot !== undefined && (
                  <path
                    d={parts.map((p) => dotsPath(p, s.dot ?? 0)).join('')}
                    fill="#fff"
                    stroke={s.color}
                    strokeWidth={s.width}
                  />
                )}
              </g>
            );
          })}
          {shown &&
            series.map((s) => {
              const value = shown[s.key];
              const active = s.activeDot ?? { r: 4 };
              return finite(value) ? (
                <circle
                  key={s.key}
                  cx={x(hover.index)}
                  cy={y(value)}
                  r={active.r}
                  fill={active.fill ?? s.color}
                  stroke="#fff"
                  strokeWidth={2}
                />
              ) : null;
            })}
        </svg>
      )}
      {legend && <Legend series={series} />}
      {shown && (
        <div
          style={{
            position: 'absolute',
            top: Math.max(0, hover.y + 10),
            pointerEvents: 'none',
            zIndex: 10,
            ...(hover.x > width / 2 ? { right: width - hover.x + 10 } : { left: hover.x + 10 }),
          }}
          data-chart-tooltip=""
        >
          {tooltip(shown)}
        </div>
      )}
    </div>
  );
}
