import { fireEvent, render, screen } from '@testing-library/react';
import { LineChart } from './LineChart';

// jsdom lays nothing out: the chart's place is given a width, the svg a box.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(404);
  vi.spyOn(SVGElement.prototype, 'getBoundingClientRect').mockReturnValue({ left: 0, top: 0 } as DOMRect);
});
afterEach(() => vi.restoreAllMocks());

const points = [
  { turn: 1, a: 1, b: 2 },
  { turn: 2, a: 3 },
  { turn: 3, a: 2, b: 4 },
  { turn: 4, a: 4, b: 1 },
];

function chart() {
  return render(
    <LineChart
      points={points}
      category="turn"
      height={100}
      yAxis={{ width: 0 }}
      legend
      series={[
        { key: 'a', name: 'A', color: '#111111', width: 2, dot: 3 },
        { key: 'b', name: 'B', color: '#222222', width: 2, curve: 'monotone', activeDot: { r: 5, fill: '#333333' } },
      ]}
      tooltip={(point) => <span>turn {String(point.turn)}</span>}
    />,
  );
}

it('draws each line whole, broken only where a value is missing, and labels every turn that fits', () => {
  const { container } = chart();
  const line = (key: string) => container.querySelector(`[data-series="${key}"] path`)?.getAttribute('d') ?? '';
  expect(line('a').match(/M/g)).toHaveLength(1);
  expect(line('b').match(/M/g)).toHaveLength(2);
  expect(container.querySelectorAll('[data-series="a"] path')).toHaveLength(2);
  expect(container.querySelectorAll('[data-series="b"] path')).toHaveLength(1);
  expect([...container.querySelectorAll('[data-x-ticks] text')].map((t) => t.textContent)).toEqual([
    '1',
    '2',
    '3',
    '4',
  ]);
  expect(screen.getByText('B')).toBeTruthy();
});

it('shows the nearest point on hover, with the active dots of the lines that have a value there', () => {
  const { container } = chart();
  const svg = container.querySelector('svg[width="404"]')!;
  // Four points over 0 to 400: the second is at 133.
  fireEvent.mouseMove(svg, { clientX: 150, clientY: 20 });
  expect(screen.getByText('turn 2')).toBeTruthy();
  const dots = [...container.querySelectorAll('circle')];
  expect(dots.map((d) => [d.getAttribute('r'), d.getAttribute('fill')])).toEqual([['4', '#111111']]);
  fireEvent.mouseMove(svg, { clientX: 395, clientY: 20 });
  expect(screen.getByText('turn 4')).toBeTruthy();
  expect([...container.querySelectorAll('circle')].map((d) => d.getAttribute('fill'))).toEqual(['#111111', '#333333']);
  fireEvent.mouseLeave(svg);
  expect(screen.queryByText(/^turn/)).toBeNull();
});
