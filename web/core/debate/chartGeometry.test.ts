import { dotsPath, labelledPositions, monotonePath, roundTicks, type Point } from './chartGeometry';

describe('roundTicks', () => {
  it.each([
    [0, 840_000, [0, 250_000, 500_000, 750_000, 1_000_000]],
    [0, 1, [0, 0.25, 0.5, 0.75, 1]],
    [0, 0.24, [0, 0.06, 0.12, 0.18, 0.24]],
    [0, 0.3, [0, 0.075, 0.15, 0.225, 0.3]],
    [0, 7, [0, 2, 4, 6, 8]],
    [0, 0, [0, 0.25, 0.5, 0.75, 1]],
  ])('from %s to %s: %j', (min, max, ticks) => {
    expect(roundTicks(min, max)).toEqual(ticks);
  });
});

describe('labelledPositions', () => {
  it.each([
    ['room for every label', 4, 300, 12, [0, 1, 2, 3]],
    ['every third, the last kept', 8, 6, 12, [1, 4, 7]],
    ['a single point', 1, 0, 12, [0]],
  ])('%s', (_, count, spacing, width, shown) => {
    expect(labelledPositions(count, spacing, width)).toEqual(shown);
  });
});

/** The y of every point a path names (ends and control points). */
const ys = (path: string) => [...path.matchAll(/-?[\d.]+,(-?[\d.]+)/g)].map((m) => Number(m[1]));

describe('monotonePath', () => {
  it.each<[string, Point[]]>([
    [
      'a peak',
      [
        [0, 50],
        [10, 0],
        [20, 50],
        [30, 60],
      ],
    ],
    [
      'a plateau',
      [
        [0, 10],
        [10, 40],
        [20, 40],
        [30, 40],
        [40, 10],
      ],
    ],
  ])('passes through the points without leaving their range: %s', (_, points) => {
    const path = monotonePath(points);
    const values = points.map(([, y]) => y);
    for (const y of ys(path)) {
      expect(y).toBeGreaterThanOrEqual(Math.min(...values));
      expect(y).toBeLessThanOrEqual(Math.max(...values));
    }
    for (const [x, y] of points) expect(path).toContain(`${x},${y}`);
  });

  it('stays flat between equal values', () => {
    const path = monotonePath([
      [0, 10],
      [10, 40],
      [20, 40],
      [30, 40],
      [40, 10],
    ]);
    const piece = path.split('C')[2];
    expect(ys(`C${piece}`)).toEqual([40, 40, 40]);
  });
});

it('dotsPath draws one closed circle per point', () => {
  const path = dotsPath(
    [
      [0, 0],
      [10, 5],
    ],
    3,
  );
  expect(path.match(/M/g)).toHaveLength(2);
  expect(path.match(/a3,3 /g)).toHaveLength(4);
  expect(path.startsWith('M-3,0')).toBe(true);
});
