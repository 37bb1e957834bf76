import { externalLinkTarget, splitListItemLabel } from './markdownRules';

describe('splitListItemLabel', () => {
  it.each<[string, { label: string; rest: string } | null]>([
    ['Risk: the budget may overflow', { label: 'Risk', rest: 'the budget may overflow' }],
    ['Risque : le budget', { label: 'Risque', rest: 'le budget' }],
    ['Two words:   spaced rest', { label: 'Two words', rest: 'spaced rest' }],
    ['Note: see https://x.org', { label: 'Note', rest: 'see https://x.org' }],
    ['Risk:', null],
    ['Risk:   ', null],
    ['Risk: first line\nsecond line', null],
    [': starts with a colon', null],
    ['no colon at all', null],
    // a colon of an address or a time is not a label's colon
    ['see https://x.org', null],
    ['https://x.org is the site', null],
    ['at 10:30', null],
    ['write to mailto:someone@x.org', null],
  ])('%j', (text, expected) => {
    const split = splitListItemLabel(text);
    if (expected === null) expect(split).toBeNull();
    else expect(split && { label: split.label, rest: text.slice(split.splitAt) }).toEqual(expected);
  });
});

describe('externalLinkTarget', () => {
  it.each([
    ['https://example.org/a?b=1', 'https://example.org/a?b=1'],
    ['http://example.org', 'http://example.org/'],
    ['mailto:someone@example.org', 'mailto:someone@example.org'],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['file:///etc/passwd', null],
    ['app://quillastro.localhost/index.html', null],
    ['/relative/path', null],
    ['#anchor', null],
    ['', null],
    [undefined, null],
  ])('%j -> %j', (href, expected) => {
    expect(externalLinkTarget(href)).toBe(expected);
  });
});
