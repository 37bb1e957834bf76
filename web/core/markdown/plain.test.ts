import { plainPartEnd, plainParts } from './plain';

test.each([
  ['a short text is one part', 'abc', 10, 3],
  ['a part ends after its last line break in its second half', 'aaaaaa\nbbbbbbbbb', 10, 7],
  ['a line break in the first half is not waited for: the part is cut at the bound', 'aa\nbbbbbbbbbbbbbbb', 10, 10],
  ['a surrogate pair is never cut', `${'a'.repeat(9)}😀bbbbb`, 10, 9],
])('%s', (_label, text, size, end) => {
  expect(plainPartEnd(text, 0, size)).toBe(end);
});

test('the parts put together are the text, and only as many as fit are given', () => {
  const text = Array.from({ length: 50 }, (_, i) => `line ${i}`).join('\n');
  expect(plainParts(text, Infinity, 40).join('')).toBe(text);
  const first = plainParts(text, 100, 40);
  expect(first.join('').length).toBeLessThanOrEqual(100);
  expect(plainParts(text, 0, 40)).toHaveLength(1);
});
