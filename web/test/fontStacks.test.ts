// @vitest-environment node
// Every font stack of the page starts with a face the page ships: WebKit looks a
// family it does not load up among the system's fonts for each size and weight
// before it tries the next one, and the first screen's style waited on that.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { strategyViewStyles } from '@ui/views/shared/strategyViewStyles';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const read = (file: string) => readFileSync(resolve(webDir, file), 'utf8');
const firstFamily = (stack: string) =>
  stack
    .split(',')[0]
    .trim()
    .replace(/^['"]|['"]$/g, '');

const shipped = new Set(
  [...read('fonts.css').matchAll(/font-family:\s*([^;]+);/g)].map(([, family]) => firstFamily(family)),
);
const styles = read('styles.css');
const stacks = [
  ...[...styles.matchAll(/--font-[\w-]+:\s*([^;]+);/g)].map(([, stack]) => stack),
  ...[...styles.matchAll(/font-family:\s*([^;]+);/g)].map(([, stack]) => stack).filter((s) => !s.startsWith('var(')),
  strategyViewStyles.fontFamily,
];

test.each(stacks)('the stack %s starts with a shipped face', (stack) => {
  expect(shipped.has(firstFamily(stack))).toBe(true);
});
