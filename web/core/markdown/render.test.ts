import MarkdownIt from 'markdown-it';
import { INLINE_DEPTH, markdownPieces, PIECE_CHARS, renderMarkdown, TABLE_COLUMNS, TABLE_PART_ROWS } from './render';

function dom(html: string): HTMLElement {
  const box = document.createElement('div');
  box.innerHTML = html;
  return box;
}

describe('renderMarkdown', () => {
  it.each<[string, string, string]>([
    ['## Title', 'h2', 'text-base font-semibold leading-normal mt-4 mb-2 first:mt-0'],
    ['### Sub', 'h3', 'text-sm font-semibold leading-relaxed mt-3 mb-2'],
    ['plain', 'p', 'text-[0.8125rem] mb-3 last:mb-0 leading-relaxed'],
    ['- a', 'ul', 'list-disc list-outside mb-3 space-y-1 pl-5'],
    ['1. a', 'ol', 'list-decimal list-outside mb-3 space-y-1 pl-5'],
    ['- a', 'li', 'text-[0.8125rem] pl-1'],
    ['> quoted', 'blockquote', 'border-l-4 border-border pl-4 italic my-3 text-muted-foreground'],
    ['a\n\n---\n\nb', 'hr', 'my-4 border-border'],
    ['**bold**', 'strong', 'font-semibold text-foreground'],
    ['| a |\n|---|\n| 1 |', 'table', 'w-full border-collapse text-[0.8125rem]'],
    ['| a |\n|---|\n| 1 |', 'thead', 'bg-muted'],
    ['| a |\n|---|\n| 1 |', 'th', 'border border-border px-3 py-2 text-left font-semibold'],
    ['| a |\n|---|\n| 1 |', 'td', 'border border-border px-3 py-2'],
  ])('%j: <%s> gets its classes', (markdown, tag, classes) => {
    expect(dom(renderMarkdown(markdown)).querySelector(tag)?.getAttribute('class')).toBe(classes);
  });

  it('wraps a table in a block that scrolls sideways', () => {
    const table = dom(renderMarkdown('| a |\n|---|\n| 1 |')).querySelector('table');
    expect(table?.parentElement?.className).toBe('overflow-x-auto my-3');
  });

  it.each([
    ['a script', '<script>window.ran = 1</script>', 'script'],
    ['an image tag', '<img src="x" onerror="window.ran = 1">', 'img'],
    ['an inline frame', 'text <iframe src="https://x.org"></iframe>', 'iframe'],
  ])('shows %s as text', (_label, markdown, tag) => {
    const box = dom(renderMarkdown(markdown));
    expect(box.querySelector(tag)).toBeNull();
    expect(box.textContent).toContain(`<${tag}`);
  });

  it.each<[string, string, string | null]>([
    ['[site](https://example.org/a)', 'site', 'https://example.org/a'],
    ['see https://example.org/b now', 'https://example.org/b', 'https://example.org/b'],
    ['<mailto:someone@example.org>', 'mailto:someone@example.org', 'mailto:someone@example.org'],
    ['[x](javascript:alert(1))', 'x', null],
    ['[x](file:///etc/passwd)', 'x', null],
    ['[x](/relative)', 'x', null],
    ['![chart](https://tracker.example/p.png)', 'chart', 'https://tracker.example/p.png'],
    ['![](https://tracker.example/p.png)', 'https://tracker.example/p.png', 'https://tracker.example/p.png'],
    ['![x](data:image/png;base64,AAAA)', 'x', null],
  ])('%j: only http, https and mailto are links; images are never loaded', (markdown, text, href) => {
    const box = dom(renderMarkdown(markdown));
    expect(box.querySelector('img')).toBeNull();
    const link = box.querySelector('a');
    if (href === null) {
      expect(link).toBeNull();
      expect(box.querySelector('span[data-unsafe-link]')?.textContent).toBe(text);
    } else {
      expect(link?.getAttribute('href')).toBe(href);
      expect(link?.getAttribute('rel')).toBe('noopener noreferrer');
      expect(link?.textContent).toBe(text);
    }
  });

  it('knows the other extensions of the platform: strikethrough and task lists', () => {
    const box = dom(renderMarkdown('~~gone~~\n\n- [x] done\n- [ ] open'));
    expect(box.querySelector('s')?.textContent).toBe('gone');
    const boxes = box.querySelectorAll<HTMLInputElement>('li.task-list-item input[type=checkbox]');
    expect([...boxes].map((b) => [b.checked, b.disabled])).toEqual([
      [true, true],
      [false, true],
    ]);
    expect(box.querySelector('ul')?.classList.contains('contains-task-list')).toBe(true);
  });

  it('keeps a task item check box before the label of a label line', () => {
    const item = dom(renderMarkdown('- [ ] Risk: the budget')).querySelector('li')!;
    expect(item.firstElementChild?.tagName).toBe('INPUT');
    expect(item.querySelector('span.font-semibold')?.textContent).toBe('Risk:');
  });
});

describe('markdownPieces', () => {
  it('gives a usual answer as one piece', () => {
    expect(markdownPieces('## A\n\nSome *text*.\n\n- Risk: one')).toHaveLength(1);
  });

  // Counted in the HTML text: the test's DOM is too slow for texts of this size.
  const count = (html: string, pattern: RegExp) => html.match(pattern)?.length ?? 0;

  it('cuts a long text between blocks; the pieces joined are the whole', () => {
    const text = Array.from({ length: 600 }, (_, i) => `Paragraph ${i} with **bold** words.`).join('\n\n');
    const pieces = markdownPieces(text);
    expect(pieces.length).toBeGreaterThan(1);
    for (const piece of pieces) {
      expect(piece.length).toBeLessThanOrEqual(PIECE_CHARS);
      expect(count(piece, /<p /g)).toBe(count(piece, /<\/p>/g));
    }
    expect(pieces.join('')).toBe(renderMarkdown(text));
    expect(count(pieces.join(''), /<strong /g)).toBe(600);
  });

  it('shows a long table in parts of rows that line up, the head in the first', () => {
    const rows = Array.from({ length: 450 }, (_, i) => `| ${i} | row ${i} |`).join('\n');
    const html = markdownPieces(`Before\n\n| n | name |\n|---|---|\n${rows}\n\nAfter`).join('');
    const tables = html.split('<table').slice(1);
    expect(tables).toHaveLength(Math.ceil(450 / TABLE_PART_ROWS));
    expect(tables.map((t) => count(t, /<tr>/g))).toEqual([101, 100, 100, 100, 50]);
    expect(tables.map((t) => count(t, /<thead/g))).toEqual([1, 0, 0, 0, 0]);
    expect(tables.every((t) => t.includes('table-fixed'))).toBe(true);
    expect(tables.map((t) => /<td[^>]*>(\d+)<\/td>/.exec(t)?.[1])).toEqual(['0', '100', '200', '300', '400']);
    expect(html).toMatch(/After<\/p>\n$/);
  });

  it('leaves a short table whole', () => {
    const rows = Array.from({ length: 50 }, (_, i) => `| ${i} |`).join('\n');
    const box = dom(markdownPieces(`| n |\n|---|\n${rows}`).join(''));
    expect(box.querySelectorAll('table')).toHaveLength(1);
    expect(box.querySelector('table')?.classList.contains('table-fixed')).toBe(false);
  });
});

describe('markdownPieces inside a long block', () => {
  const count = (html: string, pattern: RegExp) => html.match(pattern)?.length ?? 0;
  /** What a reader sees of some HTML, without its tags and spacing. */
  const seen = (html: string) => html.replace(/<[^>]*>/g, '').replace(/\s+/g, '');
  const sentences = (n: number) =>
    Array.from({ length: n }, (_, i) => `Sentence ${i} weighs the *evidence* against the premise.`).join(' ');
  const row = (i: number) => `| ${i} | ${sentences(6)} |`;

  // One block each, many times PIECE_CHARS long.
  it.each<[string, string]>([
    ['a list of labelled items', Array.from({ length: 3_000 }, (_, i) => `- **Label ${i}**: point ${i}`).join('\n')],
    ['a numbered list', Array.from({ length: 3_000 }, (_, i) => `${i + 1}. item ${i}`).join('\n')],
    ['a paragraph', sentences(4_000)],
    ['a paragraph in emphasis', `**${sentences(4_000)}**`],
    ['a heading', `## ${sentences(2_000)}`],
    ['a table of long rows', `| n | text |\n|---|---|\n${Array.from({ length: 300 }, (_, i) => row(i)).join('\n')}`],
    ['a table cell', `| n | text |\n|---|---|\n| 1 | ${sentences(3_000)} |`],
    ['a quote', Array.from({ length: 2_000 }, (_, i) => `> quoted ${i}\n>`).join('\n')],
    ['a list in a list', `- top\n${Array.from({ length: 3_000 }, (_, i) => `  - inner ${i}`).join('\n')}`],
    ['a long item', `- ${sentences(4_000)}\n- next`],
    ['a code block', `\`\`\`\n${Array.from({ length: 8_000 }, (_, i) => `line(${i});`).join('\n')}\n\`\`\``],
    ['one word', 'x'.repeat(200_000)],
  ])('%s is cut into pieces of bounded size, losing nothing', (_label, text) => {
    const pieces = markdownPieces(text);
    expect(pieces.length).toBeGreaterThan(1);
    // A piece also holds the tags of the blocks it is cut from.
    for (const piece of pieces) expect(piece.length).toBeLessThanOrEqual(PIECE_CHARS + 1_000);
    const whole = new MarkdownIt({ html: false, linkify: true }).render(text);
    expect(seen(pieces.join(''))).toBe(seen(whole));
  });

  it('goes on numbering a cut list, and shows the marker of a cut item once', () => {
    const items = Array.from({ length: 3_000 }, (_, i) => `${i + 5}. item ${i}`);
    items[1_000] = `${1_005}. ${sentences(2_000)}`;
    const pieces = markdownPieces(items.join('\n'));
    let before = 0;
    for (const piece of pieces) {
      const start = / start="(\d+)"/.exec(/<ol[^>]*>/.exec(piece)![0]);
      expect(Number(start?.[1] ?? 1)).toBe(5 + before - (piece.includes('list-none') ? 1 : 0));
      before += count(piece, /<li class="[^"]*pl-1">/g);
    }
    expect(count(pieces.join(''), /list-none/g)).toBeGreaterThan(0);
    expect(before).toBe(3_000);
  });

  it.each<[string, string]>([
    [
      'between blocks',
      Array.from({ length: 800 }, (_, i) => (i % 2 ? sentences(1 + (i % 3)) : `## Part ${i}`)).join('\n\n'),
    ],
    ['in a quote', Array.from({ length: 400 }, () => `> ${sentences(3)}`).join('\n>\n')],
  ])('keeps the margins where pieces meet %s', (_label, text) => {
    const pieces = markdownPieces(text);
    const lastTag = (piece: string) => piece.slice(piece.lastIndexOf('<p ')).split('>')[0];
    const firstTag = (piece: string) => piece.trimStart().split('>')[0];
    expect(pieces.length).toBeGreaterThan(2);
    const endingInText = pieces.slice(0, -1).filter((piece) => /<\/p>\n(<\/blockquote>\n)?$/.test(piece));
    expect(endingInText.length).toBeGreaterThan(0);
    for (const piece of endingInText) expect(lastTag(piece)).not.toContain('last:mb-0');
    expect(lastTag(pieces.at(-1)!)).toContain('last:mb-0');
    const headed = pieces.slice(1).filter((piece) => piece.trimStart().startsWith('<h2'));
    expect(headed.length > 0).toBe(text.startsWith('#'));
    for (const piece of headed) expect(firstTag(piece)).not.toContain('first:mt-0');
    expect(firstTag(pieces[0])).toContain(text.startsWith('#') ? 'first:mt-0' : '<blockquote');
  });

  it('cuts a paragraph after a sentence, its parts joined without a margin', () => {
    const pieces = markdownPieces(sentences(4_000));
    for (const piece of pieces.slice(0, -1)) {
      expect(piece).toMatch(/premise\. <\/p>\n$/);
      expect(piece).toMatch(/^\n?<p class="[^"]*\bmb-0\b/);
    }
    expect(pieces.at(-1)).toMatch(/^\n?<p class="[^"]*\bmt-0\b[^"]*"/);
  });

  it('keeps the rows of a table of long rows apart in parts that line up, its head first', () => {
    const rows = Array.from({ length: 300 }, (_, i) => row(i)).join('\n');
    const pieces = markdownPieces(`| n | text |\n|---|---|\n${rows}`);
    expect(pieces.length).toBeGreaterThan(300 / TABLE_PART_ROWS);
    expect(pieces.every((p) => p.includes('table-fixed'))).toBe(true);
    expect(pieces.map((p) => count(p, /<thead/g))).toEqual(pieces.map((_, i) => (i === 0 ? 1 : 0)));
    expect(count(pieces.join(''), /<tr>/g)).toBe(301);
  });

  it('shows the cut cells of a long row side by side, without a border inside the row', () => {
    const pieces = markdownPieces(`| n | text |\n|---|---|\n| 1 | ${sentences(3_000)} |`);
    const cells = pieces.slice(1).map((p) => /<td class="([^"]*)">/.exec(p)?.[1] ?? '');
    expect(cells.slice(0, -1).every((c) => c.includes('border-t-0') && c.includes('border-b-0'))).toBe(true);
    expect(cells.at(-1)).toContain('border-t-0');
    expect(cells.at(-1)).not.toContain('border-b-0');
  });

  it('keeps the text of emphasis nested past INLINE_DEPTH, not its tags', () => {
    const pieces = markdownPieces(`${'*'.repeat(50_000)}a${'*'.repeat(50_000)}`);
    const html = pieces.join('');
    expect(pieces).toHaveLength(1);
    expect(count(html, /<(strong|em)\b/g)).toBe(INLINE_DEPTH);
    expect(seen(html)).toBe('a');
  });

  it.each([
    [TABLE_COLUMNS, 1],
    [TABLE_COLUMNS + 1, 0],
  ])('a table of %i columns is a table: %i', (columns, tables) => {
    const line = (cell: string) => `|${`${cell}|`.repeat(columns)}`;
    const html = renderMarkdown(`${line('a')}\n${line('-')}\n${line('b')}`);
    expect(count(html, /<table/g)).toBe(tables);
  });
});
