import { act, fireEvent, render, screen } from '@testing-library/react';
import { twMerge } from 'tailwind-merge';
import { mergeClassNames, placeFloatingList, Select, Tabs, TabsContent, TabsList, TabsTrigger, Tooltip } from './index';
import { placeTooltip } from './Tooltip';

vi.mock('tailwind-merge', async (original) => {
  const merge = await original<typeof import('tailwind-merge')>();
  return { ...merge, twMerge: vi.fn(merge.twMerge) };
});

test.each([
  [['px-2 py-1', 'px-4'], 'py-1 px-4'],
  [['text-sm', undefined, false, '', 'text-xs'], 'text-xs'],
  [['bg-white', null, 'hover:bg-muted'], 'bg-white hover:bg-muted'],
])('mergeClassNames(%j) = %s', (input, expected) => {
  expect(mergeClassNames(...input)).toBe(expected);
});

// Lists that are only joined must give what the full merge gives.
test.each([
  'flex items-center gap-2 text-sm',
  'h-3.5 w-3.5 animate-spin',
  'px-4 py-2 pl-1',
  'p-4 px-2',
  'size-4 h-8',
  'inline-flex flex hidden',
  'flex flex-col flex-1 flex-wrap',
  'absolute relative inset-0 top-2',
  'truncate whitespace-normal overflow-visible',
  'text-sm leading-none text-[#291934]',
  'underline no-underline line-through',
  'italic not-italic',
  'hover:bg-muted bg-white hover:bg-white',
  'md:grid-cols-2 grid-cols-1 md:grid-cols-3',
  'min-w-0 min-h-0 max-w-xs w-full',
  '-mt-px mt-3 my-2',
  'rounded-md rounded-t-none border border-x-0',
  '!px-2 px-4',
  '[mask-type:luminance] [mask-type:alpha]',
  'sr-only not-sr-only',
  'shrink-0 grow flex-none',
  'text-sm text-left text-foreground text-wrap text-[#fff]/50',
  'text-base text-[11px] text-red-500 text-tiny',
  'leading-4 text-sm/6 text-(--x) text-red-500',
  'text-ellipsis truncate',
  'font-medium font-strategy-title font-sans font-[600] font-bold font-stretch-condensed',
  'border border-border border-2 border-dashed border-x-0 border-t-red-500 border-[2px] border-[#fff]',
  'ring-2 ring-[#291934]/40 ring ring-offset-2 ring-inset ring-red-500 ring-[var(--r)]',
  'hover:text-sm text-xs hover:text-red-500 md:text-left text-center',
])('mergeClassNames(%j) agrees with the full merge', (classes) => {
  expect(mergeClassNames(classes)).toBe(twMerge(classes));
});

// The first screen's own lists: size, colour and alignment, weight and face, width
// and colour are different properties, so the merge is not even set up for them.
test.each([
  'flex w-full items-center justify-between gap-2 rounded-md border border-border bg-white text-left text-foreground cursor-pointer focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-[#291934]/40 disabled:cursor-not-allowed disabled:opacity-50 min-h-8 px-2 py-1 text-xs font-strategy-title',
  'inline-flex items-center justify-center gap-2 rounded-md font-medium whitespace-nowrap transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-[#291934]/40 disabled:pointer-events-none disabled:opacity-50 cursor-pointer bg-transparent text-foreground hover:bg-muted h-9 w-9 p-0',
  'flex items-center gap-1.5 font-strategy-title text-[11px] font-normal text-[#8c8491]',
])('mergeClassNames(%j) only joins', (classes) => {
  vi.mocked(twMerge).mockClear();
  expect(mergeClassNames(classes)).toBe(classes);
  expect(twMerge).not.toHaveBeenCalled();
});

describe('Select', () => {
  const options = [
    { value: '__provider__openai', label: 'OpenAI', isGroupHeader: true },
    { value: 'gpt-a', label: 'GPT A' },
    { value: '__sep__', label: '', isSeparator: true },
    { value: 'gpt-b', label: 'GPT B' },
  ];

  test('headers and separators cannot be chosen; an option can; the placeholder shows without a value', () => {
    const onValueChange = vi.fn();
    render(
      <Select
        options={options}
        onValueChange={onValueChange}
        getOptionTooltip={(o) => (o.value === 'gpt-b' ? 'tip' : undefined)}
      />,
    );
    const trigger = screen.getByRole('combobox');
    expect(trigger).toHaveTextContent('Select...');
    fireEvent.click(trigger);
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['GPT A', 'GPT B']);
    fireEvent.click(screen.getByText('OpenAI'));
    fireEvent.click(screen.getByRole('separator'));
    expect(onValueChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('option', { name: 'GPT B' }));
    expect(onValueChange).toHaveBeenCalledWith('gpt-b');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  test('a floating list is drawn over a clipped, scrolled box, inside the dialog that holds it', () => {
    const onValueChange = vi.fn();
    render(
      <div role="dialog" aria-modal="true">
        <div data-testid="body" style={{ height: 110, overflow: 'auto' }}>
          <Select options={options} onValueChange={onValueChange} floating />
        </div>
      </div>,
    );
    fireEvent.click(screen.getByRole('combobox'));
    const list = screen.getByRole('listbox');
    expect(screen.getByTestId('body').contains(list)).toBe(false);
    expect(screen.getByRole('dialog').contains(list)).toBe(true);
    expect(list.style.position).toBe('fixed');
    // Pressing inside the list does not close it as a press outside the select would.
    fireEvent.pointerDown(screen.getByRole('option', { name: 'GPT B' }));
    fireEvent.click(screen.getByRole('option', { name: 'GPT B' }));
    expect(onValueChange).toHaveBeenCalledWith('gpt-b');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  test.each([
    [
      'room below',
      { top: 100, bottom: 130, left: 50, width: 200 },
      0,
      { top: 134, left: 50, width: 200, maxHeight: 400 },
    ],
    ['more room above', { top: 700, bottom: 730, left: 50, width: 200 }, 0, { bottom: 104, maxHeight: 400 }],
    [
      'wider than its trigger at the right edge',
      { top: 100, bottom: 130, left: 900, width: 100 },
      220,
      { left: 772, width: 220 },
    ],
  ])('a floating list: %s', (_name, trigger, minWidth, expected) => {
    expect(placeFloatingList(trigger, { width: 1000, height: 800 }, minWidth)).toMatchObject(expected);
  });

  test('a disabled select does not open', () => {
    render(<Select options={options} value="gpt-a" disabled />);
    fireEvent.click(screen.getByRole('combobox'));
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByRole('combobox')).toHaveTextContent('GPT A');
  });
});

test('only the active tab content exists and triggers carry their state', () => {
  render(
    <Tabs defaultValue="a">
      <TabsList>
        <TabsTrigger value="a">A</TabsTrigger>
        <TabsTrigger value="b">B</TabsTrigger>
      </TabsList>
      <TabsContent value="a">
        <input aria-label="field" />
      </TabsContent>
      <TabsContent value="b">panel B</TabsContent>
    </Tabs>,
  );
  expect(screen.getByRole('tab', { name: 'A' })).toHaveAttribute('data-state', 'active');
  expect(screen.queryByText('panel B')).toBeNull();
  fireEvent.click(screen.getByRole('tab', { name: 'B' }));
  expect(screen.getByRole('tab', { name: 'A' })).toHaveAttribute('data-state', 'inactive');
  expect(screen.queryByLabelText('field')).toBeNull();
  expect(screen.getByText('panel B')).toBeInTheDocument();
});

describe('Tooltip', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('opens after its delay in the tooltip portal and closes on leave; open=false keeps it shut', () => {
    const { rerender } = render(
      <Tooltip content="Hint" delay={300}>
        <button type="button">anchor</button>
      </Tooltip>,
    );
    const anchor = screen.getByRole('button').parentElement!;
    fireEvent.pointerEnter(anchor);
    act(() => vi.advanceTimersByTime(299));
    expect(screen.queryByRole('tooltip')).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('tooltip')).toHaveTextContent('Hint');
    expect(screen.getByRole('tooltip').parentElement?.id).toBe('tooltip-portal');
    fireEvent.pointerLeave(anchor);
    expect(screen.queryByRole('tooltip')).toBeNull();

    rerender(
      <Tooltip content="Hint" open={false}>
        <button type="button">anchor</button>
      </Tooltip>,
    );
    fireEvent.pointerEnter(anchor);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  test('rich content stays open while the pointer moves into it', () => {
    render(
      <Tooltip content={<a href="#x">link</a>} delay={0}>
        <span>anchor</span>
      </Tooltip>,
    );
    const anchor = screen.getByText('anchor').parentElement!;
    fireEvent.pointerEnter(anchor);
    act(() => vi.advanceTimersByTime(0));
    fireEvent.pointerLeave(anchor);
    fireEvent.pointerEnter(screen.getByRole('tooltip'));
    act(() => vi.advanceTimersByTime(500));
    expect(screen.getByRole('tooltip')).toHaveTextContent('link');
    fireEvent.pointerLeave(screen.getByRole('tooltip'));
    act(() => vi.advanceTimersByTime(500));
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  test.each([
    ['top fits', { top: 100, left: 100, width: 20, height: 20 }, 'top', { top: 64, left: 60 }],
    ['top flips to bottom near the edge', { top: 10, left: 100, width: 20, height: 20 }, 'top', { top: 36, left: 60 }],
    [
      'right flips to the left near the edge',
      { top: 100, left: 950, width: 20, height: 20 },
      'right',
      { top: 95, left: 844 },
    ],
    [
      'a box that fits neither side is clamped on screen',
      { top: 100, left: 0, width: 20, height: 20 },
      'top',
      { top: 64, left: 8 },
    ],
  ] as const)('placement: %s', (_n, anchor, side, expected) => {
    expect(placeTooltip(anchor, { width: 100, height: 30 }, side, { width: 1000, height: 800 })).toEqual(expected);
  });
});
