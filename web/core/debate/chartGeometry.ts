// The geometry of the session's line charts: the value axis' round ticks, which
// turn labels fit on the category axis, and the SVG paths of lines and dots. Kept
// free of the page so that a chart of hundreds of points costs a few strings.

/** A step of 1, 2, 2.5, 5 … times a power of ten that covers `rough` (0.05 steps above the units, 0.1 in them). */
function roundStep(rough: number): number {
  const digits = Math.floor(Math.log10(rough)) + 1;
  const unit = 10 ** digits;
  const scale = digits !== 1 ? 0.05 : 0.1;
  return Math.ceil(rough / unit / scale - 1e-9) * scale * unit;
}

/**
 * `count` evenly spaced round ticks from `min` that reach `max`; the axis runs
 * from the first to the last. A flat range gets the ticks of 0 to 1 above it.
 */
export function roundTicks(min: number, max: number, count = 5): number[] {
  const span = max - min;
  const step = span > 0 && Number.isFinite(span) ? roundStep(span / (count - 1)) : 1 / (count - 1);
  // Rounded at the step's precision, so that 0.1 + 0.2 reads 0.3 on the axis.
  const decimals = Math.max(0, -Math.floor(Math.log10(step)) + 2);
  return Array.from({ length: count }, (_, i) => Number((min + i * step).toFixed(decimals)));
}

/** The highest finite value of `keys` over `points` (0 when none). */
export function highestValue(points: readonly Record<string, unknown>[], keys: readonly string[]): number {
  let max = 0;
  for (const point of points)
    for (const key of keys) {
      const value = point[key];
      if (typeof value === 'number' && Number.isFinite(value) && value > max) max = value;
    }
  return max;
}

/**
 * Which category labels to write, every `stride`-th counted back from the last,
 * so that labels `labelWidth` pixels wide sit at least `gap` pixels apart when
 * the categories are `spacing` pixels apart.
 */
export function labelledPositions(count: number, spacing: number, labelWidth: number, gap = 5): number[] {
  const stride = spacing > 0 ? Math.max(1, Math.ceil((labelWidth + gap) / spacing)) : 1;
  const shown: number[] = [];
  for (let i = count - 1; i >= 0; i -= stride) shown.unshift(i);
  return shown;
}

export type Point = readonly [x: number, y: number];

const num = (v: number) => Math.round(v * 100) / 100;

/** A polyline through the points. */
export function linearPath(points: readonly Point[]): string {
  return points.map(([x, y], i) => `${i === 0 ? 'M' : 'L'}${num(x)},${num(y)}`).join('');
}

/**
 * A curve through the points that stays monotone between them (cubic Hermite
 * pieces with Steffen's tangents): it neither overshoots a peak nor dips between
 * two equal values. The points go left to right.
 */
export function monotonePath(points: readonly Point[]): string {
  const n = points.length;
  if (n < 3) return linearPath(points);
  const widths: number[] = [];
  const slopes: number[] = [];
  for (let i = 0; i < n - 1; i++) {
    widths.push(points[i + 1][0] - points[i][0]);
    slopes.push(widths[i] === 0 ? 0 : (points[i + 1][1] - points[i][1]) / widths[i]);
  }
  const tangents = points.map((_, i) => {
    if (i === 0 || i === n - 1) return 0;
    const [s0, s1, h0, h1] = [slopes[i - 1], slopes[i], widths[i - 1], widths[i]];
    const p = (s0 * h1 + s1 * h0) / (h0 + h1);
    return (Math.sign(s0) + Math.sign(s1)) * Math.min(Math.abs(s0), Math.abs(s1), 0.5 * Math.abs(p)) || 0;
  });
  tangents[0] = (3 * slopes[0] - tangents[1]) / 2;
  tangents[n - 1] = (3 * slopes[n - 2] - tangents[n - 2]) / 2;
  let path = `M${num(points[0][0])},${num(points[0][1])}`;
  for (let i = 0; i < n - 1; i++) {
    const [x0, y0] = points[i];
    const [x1, y1] = points[i + 1];
    const third = (x1 - x0) / 3;
    path +=
      `C${num(x0 + third)},${num(y0 + third * tangents[i])},` +
      `${num(x1 - third)},${num(y1 - third * tangents[i + 1])},${num(x1)},${num(y1)}`;
  }
  return path;
}

/** Circles of radius `r` around each point, as one path (two half arcs each). */
export function dotsPath(points: readonly Point[], r: number): string {
  return points
    .map(([x, y]) => `M${num(x - r)},${num(y)}a${r},${r} 0 1,0 ${2 * r},0a${r},${r} 0 1,0 ${-2 * r},0`)
    .join('');
}
