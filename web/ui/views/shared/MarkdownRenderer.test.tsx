import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import '@i18n';
import { keptParse } from '@core/markdown/pieces';
import * as native from '@core/native';
import { MarkdownErrorBoundary, MarkdownRenderer } from './MarkdownRenderer';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(async () => {
  await new Promise((r) => setTimeout(r, 30));
  vi.restoreAllMocks();
});

describe('render guards', () => {
  it.each([
    ['nothing', undefined],
    ['null', null],
    ['spaces and line breaks', '  \n\t\n '],
  ])('%s renders an empty block with the classes', (_label, text) => {
    const { container } = render(<MarkdownRenderer text={text} className="extra" />);
    expect(container.firstElementChild).toHaveClass('extra');
    expect(container.firstElementChild).toBeEmptyDOMElement();
  });

  it('shows a number as text', () => {
    render(<MarkdownRenderer text={42} />);
    expect(screen.getByText('42')).toBeInTheDocument();
  });

  it('refuses an object with a warning', async () => {
    const { container } = render(<MarkdownRenderer text={['a', 'b']} />);
    expect(container.firstElementChild).toBeEmptyDOMElement();
    await new Promise((r) => setTimeout(r, 30));
    expect(console.warn).toHaveBeenCalledWith('[MarkdownRenderer] Received object instead of string:', ['a', 'b']);
  });

  it('puts tables in a sideways-scrolling wrapper and styles the container', () => {
    const { container } = render(<MarkdownRenderer text={'| a | b |\n|---|---|\n| 1 | 2 |'} className="mine" />);
    expect(container.querySelector('.markdown-content')).toHaveClass('prose', 'prose-sm', 'max-w-none', 'mine');
    expect(container.querySelector('table')?.parentElement).toHaveClass('overflow-x-auto');
  });
});

describe('list item labels', () => {
  const itemOf = (markdown: string) => {
    const { container } = render(<MarkdownRenderer text={markdown} />);
    return container.querySelector('li') as HTMLLIElement;
  };

  it.each([
    ['- Risk: the budget may overflow', 'Risk:', 'the budget may overflow'],
    ['- **Risk**: the budget may overflow', 'Risk:', 'the budget may overflow'],
    ['- **Risk:** the budget', 'Risk:', 'the budget'],
  ])('%j shows a semibold label', (markdown, label, rest) => {
    const item = itemOf(markdown);
    const [labelSpan, restSpan] = Array.from(item.children) as HTMLElement[];
    expect(labelSpan).toHaveClass('font-semibold');
    expect(labelSpan.textContent).toBe(label);
    expect(restSpan.textContent).toBe(rest);
  });

  it('a cut inside a bold run keeps the rest bold', () => {
    const item = itemOf('- **Risk: budget** overflow');
    expect(item.children[0].textContent).toBe('Risk:');
    const bold = item.children[1].querySelector('strong');
    expect(bold?.textContent).toBe('budget');
    expect(item.children[1].textContent).toBe('budget overflow');
  });

  it.each([
    ['only a label', '- Risk:'],
    ['label and spaces', '- Risk:   '],
    ['starts with a colon', '- : nothing before'],
    ['an address', '- see https://x.org'],
    ['a time', '- at 10:30'],
  ])('%s stays unchanged', (_label, markdown) => {
    const item = itemOf(markdown);
    expect(item.querySelector('span.font-semibold')).toBeNull();
  });
});

describe('untrusted links and images', () => {
  it('a javascript: link renders as text', () => {
    const { container } = render(<MarkdownRenderer text={'[click me](javascript:alert(1))'} />);
    expect(container.querySelector('a')).toBeNull();
    expect(screen.getByText('click me').tagName).toBe('SPAN');
  });

  it('an external link opens through the opener and never navigates the page', () => {
    const open = vi.spyOn(native, 'openExternalUrl').mockResolvedValue(undefined);
    render(<MarkdownRenderer text={'See [the site](https://example.org/page).'} />);
    const link = screen.getByRole('link', { name: 'the site' });
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(open).toHaveBeenCalledWith('https://example.org/page');
  });

  it('a remote image is not fetched: it shows as its link', () => {
    const open = vi.spyOn(native, 'openExternalUrl').mockResolvedValue(undefined);
    const { container } = render(<MarkdownRenderer text={'![chart](https://tracker.example/pixel.png?id=secret)'} />);
    expect(container.querySelector('img')).toBeNull();
    const link = screen.getByRole('link', { name: 'chart' });
    fireEvent.click(link);
    expect(open).toHaveBeenCalledWith('https://tracker.example/pixel.png?id=secret');
  });

  it('an image with another scheme shows as text', () => {
    const { container } = render(<MarkdownRenderer text={'![x](data:image/png;base64,AAAA)'} />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('a')).toBeNull();
  });
});

describe('MarkdownErrorBoundary', () => {
  function Broken(): never {
    throw new Error('bad markdown');
  }

  it('shows the fallback text after an error and keeps it', () => {
    const { container, rerender } = render(
      <MarkdownErrorBoundary fallback="raw *text*" className="c">
        <Broken />
      </MarkdownErrorBoundary>,
    );
    expect(container.querySelector('pre')).toHaveTextContent('raw *text*');
    expect(console.error).toHaveBeenCalledWith(
      '[MarkdownErrorBoundary] Error while rendering Markdown:',
      expect.any(Error),
      expect.anything(),
    );
    rerender(
      <MarkdownErrorBoundary fallback="raw *text*" className="c">
        <p>fine now</p>
      </MarkdownErrorBoundary>,
    );
    expect(screen.queryByText('fine now')).toBeNull();
    expect(container.firstElementChild).toHaveClass('prose', 'c');
  });
});

describe('long texts', () => {
  it('parses a text thick with marks off the page, showing its place meanwhile', async () => {
    const text = Array.from({ length: 400 }, (_, i) => `- **Point ${i}**: said`).join('\n');
    const { container } = render(<MarkdownRenderer text={text} />);
    expect(container.querySelector('[aria-busy=true]')).not.toBeNull();
    await waitFor(() => expect(container.querySelectorAll('li')).toHaveLength(400));
  });

  it('parses a long text as far as it is shown, and more at each "Show more"', async () => {
    const paragraph = 'The argument rests on evidence that neither model has weighed. '.repeat(10);
    const text = `${paragraph}\n\n`.repeat(15_000);
    const { container } = render(<MarkdownRenderer text={text} />);
    const more = () => screen.getByTestId('markdown-show-more') as HTMLButtonElement;
    await waitFor(() => expect(more().disabled).toBe(false));
    const first = keptParse(text)!;
    expect(first.next).toBeLessThan(text.length / 4);
    const count = () => container.querySelectorAll('p').length;
    const shown = count();
    const label = more().textContent;
    fireEvent.click(more());
    await waitFor(() => expect(more().disabled).toBe(false));
    expect(count()).toBeGreaterThan(shown);
    expect(more().textContent).not.toBe(label);
    expect(keptParse(text)!.next).toBeLessThan(text.length / 2);
  });
});

describe('a text whose parse failed', () => {
  it('shows as plain text a part at a time, never the whole of a long text at once, every character reachable', async () => {
    // A worker that fails every text it is given.
    class FailingWorker {
      onerror: ((event: { message: string; preventDefault: () => void }) => void) | null = null;
      postMessage() {
        setTimeout(() => this.onerror?.({ message: 'worker gone', preventDefault: () => undefined }), 0);
      }
    }
    vi.stubGlobal('Worker', FailingWorker);
    try {
      const line = (i: number) => `Line ${i} of an answer whose Markdown could not be parsed, kept as it came.`;
      const text = Array.from({ length: 28_000 }, (_, i) => line(i)).join('\n');
      expect(text.length).toBeGreaterThan(2_000_000);
      const { container } = render(<MarkdownRenderer text={text} />);
      const raw = () => container.querySelector('pre');
      await waitFor(() => expect(raw()).not.toBeNull());
      const shownText = () => raw()!.textContent ?? '';
      expect(shownText().length).toBeGreaterThan(0);
      expect(shownText().length).toBeLessThanOrEqual(100_000);
      expect(text.startsWith(shownText())).toBe(true);
      // Each part a block of its own, none of them large.
      for (const part of raw()!.children) expect(part.textContent!.length).toBeLessThanOrEqual(24_000);
      let clicks = 0;
      while (screen.queryByTestId('markdown-show-more')) {
        const before = shownText().length;
        fireEvent.click(screen.getByTestId('markdown-show-more'));
        expect(shownText().length).toBeGreaterThan(before);
        clicks += 1;
      }
      expect(shownText()).toBe(text);
      expect(clicks).toBeGreaterThan(10);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
