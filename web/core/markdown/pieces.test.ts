import { CHUNK_CHARS } from './chunks';
import { keptParse, OFF_THREAD_CHARS, parsedNow, parsedOffThread, parseFurther } from './pieces';
import { renderMarkdown } from './render';

const prose = (chars: number, seed: string) => {
  const paragraph = `The ${seed} argument rests on evidence that neither model has weighed. `.repeat(8);
  return `${paragraph}\n\n`.repeat(Math.ceil(chars / (paragraph.length + 2))).slice(0, chars);
};

describe('parsedOffThread', () => {
  it.each<[string, string, boolean]>([
    ['a usual answer', prose(20_000, 'usual'), false],
    ['a long answer', prose(OFF_THREAD_CHARS, 'long'), true],
    ['a short text thick with marks', `${'*'.repeat(5_000)}a${'*'.repeat(5_000)}`, true],
    ['a short list of many items', '- a\n'.repeat(2_000), true],
  ])('%s: %s', (_label, text, off) => {
    expect(parsedOffThread(text)).toBe(off);
  });
});

describe('parseFurther', () => {
  it('parses a long text a part at a time, as far as asked, then on from there', async () => {
    const text = prose(3 * CHUNK_CHARS, 'further');
    const first = await parseFurther(text, 50_000);
    expect(first.next).toBeLessThan(text.length);
    expect(first.next).toBeLessThanOrEqual(CHUNK_CHARS);
    expect(first.html).toBeGreaterThanOrEqual(50_000);
    expect(keptParse(text)).toBe(first);

    const all = await parseFurther(text, Infinity);
    expect(all.next).toBe(text.length);
    expect(all.pieces.slice(0, first.pieces.length)).toEqual(first.pieces);
    // The same HTML as the whole text's, but that a part's last paragraph is not the text's last.
    expect(all.pieces.join('').replaceAll(' last:mb-0', '')).toBe(renderMarkdown(text).replaceAll(' last:mb-0', ''));
    // How far each piece goes, for the count shown on "Show more".
    expect(all.ends.every((end, i) => end > (all.ends[i - 1] ?? 0))).toBe(true);
    expect(all.ends.at(-1)).toBe(text.length);
  });

  it('asked twice at once, parses each part once', async () => {
    const text = prose(2 * CHUNK_CHARS, 'twice');
    const [a, b] = await Promise.all([parseFurther(text, Infinity), parseFurther(text, Infinity)]);
    expect(b).toBe(a);
    expect(parsedNow(text)).toBe(a);
  });
});
