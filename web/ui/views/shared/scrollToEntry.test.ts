import { entryScrollTop, scrollEntryIntoView } from './scrollToEntry';

function column(cover: number | null) {
  const container = document.createElement('div');
  container.setAttribute('data-main-scroll', '');
  if (cover !== null) {
    const line = document.createElement('div');
    line.id = 'session-info-line';
    Object.defineProperty(line, 'offsetHeight', { value: cover });
    container.appendChild(line);
  }
  const entry = document.createElement('div');
  container.appendChild(entry);
  document.body.appendChild(container);
  container.scrollTop = 200;
  container.getBoundingClientRect = () => ({ top: 100 }) as DOMRect;
  entry.getBoundingClientRect = () => ({ top: 500 }) as DOMRect;
  return { container, entry };
}

afterEach(() => {
  document.body.innerHTML = '';
  vi.useRealTimers();
});

test.each([
  // The entry's start lands just below the sticky session line, not under it.
  ['with the session line', 40, 200 + 400 - 40 - 8],
  ['without it', null, 200 + 400 - 8],
])('the column scrolls so that the entry starts below what sticks (%s)', (_case, cover, top) => {
  const { container, entry } = column(cover);
  expect(entryScrollTop(container, entry)).toBe(top);
});

test('it follows the entry while the content above settles, until the user scrolls', () => {
  vi.useFakeTimers();
  const { container, entry } = column(40);
  const scrollTo = vi.fn();
  container.scrollTo = scrollTo as never;
  scrollEntryIntoView(entry);
  expect(scrollTo).toHaveBeenLastCalledWith({ top: 552, behavior: 'smooth' });
  // An answer above grew: the entry moved down by 300 px.
  entry.getBoundingClientRect = () => ({ top: 800 }) as DOMRect;
  vi.advanceTimersByTime(600);
  expect(scrollTo).toHaveBeenLastCalledWith({ top: 852, behavior: 'auto' });
  container.dispatchEvent(new Event('wheel', { bubbles: true }));
  entry.getBoundingClientRect = () => ({ top: 1200 }) as DOMRect;
  vi.advanceTimersByTime(2000);
  expect(scrollTo).toHaveBeenCalledTimes(2);
});
