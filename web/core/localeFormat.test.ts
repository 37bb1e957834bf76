import {
  formatAmount,
  formatBytes,
  formatMoney,
  formatNumber,
  formatPercent,
  inlineNoun,
  labelColon,
} from './localeFormat';

// The platform writes no-break spaces where the language wants them; compared here as plain spaces.
const plain = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');

test.each([
  ['fr-FR', 0.0031, '0,0031 €'],
  ['en-US', 0.0031, '€0.0031'],
  ['de', 12.345, '12,35 €'],
  ['en-US', 1234.5, '€1,234.50'],
  ['fr-FR', 0.00004, '0,000040 €'],
  ['pt', 0.5, '0,5000 €'],
  // Nothing to count is shown as nothing spent.
  ['fr-FR', 'abc', '0,0000 €'],
  ['en-US', 0, '€0.0000'],
])('money in %s: %s is %s', (language, value, expected) => {
  expect(plain(formatMoney(value, language))).toBe(expected);
});

test.each([
  ['fr-FR', () => formatNumber(1781, 'fr-FR'), '1 781'],
  ['en-US', () => formatNumber(1781, 'en-US'), '1,781'],
  ['de', () => formatNumber(12345, 'de'), '12.345'],
  ['fr-FR', () => formatBytes(17306, 'fr-FR'), '16,9 ko'],
  ['en-US', () => formatBytes(17306, 'en-US'), '16.9 kB'],
  ['fr-FR', () => formatPercent(0.4, 'fr-FR'), '0,4 %'],
  ['en-US', () => formatPercent(0.4, 'en-US'), '0.4%'],
  ['fr-FR', () => formatAmount(0.85, 'fr-FR', 2), '0,85'],
  ['en-US', () => formatAmount(0.0023, 'en-US'), '0.0023'],
])('%s formats as the language writes: %s', (_language, format, expected) => {
  expect(plain(format())).toBe(expected);
});

test.each([
  ['fr-FR', '\u00a0: '],
  ['en-US', ': '],
  ['de', ': '],
])('the colon after a label in %s', (language, colon) => {
  expect(labelColon(language)).toBe(colon);
});

test.each([
  ['en-US', 'Tokens in', 'tokens in'],
  ['fr-FR', 'Tokens entrée', 'tokens entrée'],
  ['de', 'Eingabe-Tokens', 'Eingabe-Tokens'],
])('a noun inside a line in %s', (language, text, expected) => {
  expect(inlineNoun(text, language)).toBe(expected);
});
