import MarkdownIt from 'markdown-it';
import { nextCut } from './chunks';
import { renderMarkdown } from './render';

const SIZE = 2_000;
/** What a reader sees of some HTML, without its tags and spacing. */
const seen = (html: string) => html.replace(/<[^>]*>/g, '').replace(/\s+/g, '');
const whole = (text: string) => new MarkdownIt({ html: false, linkify: true }).render(text);

/** The text parsed a part at a time, as a long answer is. */
function inParts(text: string): { parts: string[]; leads: string[] } {
  const parts: string[] = [];
  const leads: string[] = [];
  for (let from = 0, lead = ''; from < text.length;) {
    const cut = nextCut(text, from, lead, SIZE);
    expect(cut.end).toBeGreaterThan(from);
    expect(cut.end - from).toBeLessThanOrEqual(SIZE);
    parts.push(renderMarkdown(lead + text.slice(from, cut.end)));
    leads.push(lead);
    [from, lead] = [cut.end, cut.lead];
  }
  return { parts, leads };
}

const words = (n: number, i: number) => Array.from({ length: n }, (_, k) => `word${i}x${k}`).join(' ');

describe('nextCut', () => {
  it('leaves a text no longer than a part whole', () => {
    expect(nextCut('a\n\nb', 0, '', SIZE)).toEqual({ end: 4, lead: '' });
  });

  it.each<[string, string, RegExp]>([
    ['paragraphs', Array.from({ length: 60 }, (_, i) => `${words(8, i)}.`).join('\n\n'), /^<p\b/],
    [
      'headed sections',
      Array.from({ length: 40 }, (_, i) => `## Part ${i}\n\n${words(12, i)}.`).join('\n\n'),
      /^<(h2|p)\b/,
    ],
    ['a tight list', Array.from({ length: 200 }, (_, i) => `- item ${words(2, i)}`).join('\n'), /^<ul/],
    ['a numbered list', Array.from({ length: 200 }, (_, i) => `${i + 1}. item ${words(2, i)}`).join('\n'), /^<ol/],
    ['a quote', Array.from({ length: 200 }, (_, i) => `> ${words(3, i)}`).join('\n'), /^<blockquote/],
    ['a long line', words(2_000, 0), /^<p\b/],
    [
      'a code block',
      `\`\`\`js\n${Array.from({ length: 1_000 }, (_, i) => `f(${i});`).join('\n')}\n\`\`\``,
      /^<pre><code/,
    ],
    [
      'a table',
      `| n | x |\n|---|---|\n${Array.from({ length: 300 }, (_, i) => `| ${i} | ${i * 2} |`).join('\n')}`,
      /^<div[^>]*><table/,
    ],
  ])('cuts %s where each part still reads as what it holds', (_label, text, start) => {
    const { parts, leads } = inParts(text);
    expect(parts.length).toBeGreaterThan(2);
    for (const part of parts) expect(part).toMatch(start);
    // Nothing lost or read twice, but the head of a table that a part is read after.
    const heads = leads.reduce((sum, lead) => sum + seen(renderMarkdown(lead)).length, 0);
    expect(seen(parts.join('')).length - heads).toBe(seen(whole(text)).length);
  });

  it('cuts where a block ends rather than inside one', () => {
    const text = Array.from({ length: 30 }, (_, i) => `${words(10, i)}\n${words(10, i + 1)}.`).join('\n\n');
    for (let from = 0, lead = ''; from < text.length;) {
      const cut = nextCut(text, from, lead, SIZE);
      if (cut.end < text.length) expect(text.slice(cut.end - 2, cut.end)).toBe('\n\n');
      [from, lead] = [cut.end, cut.lead];
    }
  });

  it('goes on in a code block and a table with their opening line and head', () => {
    const code = `~~~~ py\n${'x = 1\n'.repeat(600)}~~~~\n`;
    expect(nextCut(code, 0, '', SIZE).lead).toBe('~~~~ py\n');
    const table = `| a | b |\n| :- | -: |\n${'| 1 | 2 |\n'.repeat(400)}`;
    expect(nextCut(table, 0, '', SIZE).lead).toBe('| a | b |\n| :- | -: |\n');
  });

  it('cuts a long line after a sentence, and never between the halves of a character', () => {
    const text = `${'Une phrase courte. '.repeat(300)}`;
    const { end } = nextCut(text, 0, '', SIZE);
    expect(text.slice(end - 2, end)).toBe('. ');
    const emoji = '😀'.repeat(3_000);
    expect(nextCut(emoji, 0, '', SIZE).end % 2).toBe(0);
  });
});
