// What the first screen loads: the first script with the French texts only,
// another language's texts before the first render (the fallback's after it), the compression worker
// of the session map, and the woff2 fonts alone; the chart, Markdown and Word
// libraries wait for the screens that show them.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import lzString from 'lz-string';
import frameTexts from '../i18n/resources/frame';
import { expect, heavyLibraryRequests, test } from './fixtures';

const distDir = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const mainScript = () => readFileSync(join(distDir, 'index.html'), 'utf8').match(/<script[^>]+src="\/([^"]+\.js)"/)![1];

test('the first script holds the French texts only; a German page is German from its first render', async ({
  newPage,
}) => {
  const script = readFileSync(join(distDir, mainScript()), 'utf8');
  expect(script).toContain(frameTexts['fr-FR'].common.app.errorHint);
  for (const language of ['en-US', 'de', 'it', 'pl'] as const)
    expect(script).not.toContain(frameTexts[language].common.app.errorHint);

  const page = await newPage({ locale: 'de-DE' });
  const scripts: string[] = [];
  page.on('request', (request) => {
    if (request.resourceType() === 'script') scripts.push(new URL(request.url()).pathname);
  });
  await page.addInitScript(() => {
    const observer = new MutationObserver(() => {
      const root = document.getElementById('root');
      if (root && root.childElementCount > 0) {
        (window as unknown as { firstText: string }).firstText = root.textContent ?? '';
        observer.disconnect();
      }
    });
    observer.observe(document, { childList: true, subtree: true });
  });
  await page.goto('/');
  const adaptive = frameTexts.de.strategies.names.cross_dialogue_adaptive;
  await expect(page.getByRole('combobox', { name: frameTexts.de.strategies.picker.label })).toContainText(adaptive);
  const firstText = await page.evaluate(() => (window as unknown as { firstText: string }).firstText);
  expect(firstText, 'the first render').toContain(adaptive);
  expect(firstText).not.toContain(frameTexts['fr-FR'].strategies.names.cross_dialogue_adaptive);
  expect(firstText).not.toContain(frameTexts['en-US'].strategies.names.cross_dialogue_adaptive);
  expect(
    scripts.some((path) => /\/de-[\w-]+\.js$/.test(path)),
    'German texts fetched',
  ).toBe(true);
  await expect
    .poll(() => scripts.some((path) => /\/en-US-[\w-]+\.js$/.test(path)), { message: 'the fallback fetched after' })
    .toBe(true);
  expect(
    scripts.filter((path) => /\/(it|es|pl|pt|nl|sv|da|no)-[\w-]+\.js$/.test(path)),
    'no other language',
  ).toEqual([]);
});

test('the first script leaves out what no first screen draws; the strategy list still opens', async ({ newPage }) => {
  const script = readFileSync(join(distDir, mainScript()), 'utf8');
  // The question dialog, the saved-file notice, the notice of a session being opened and an open list's own code.
  for (const drawnLater of [/question-dialog/, /file-notice/, /session-opening/, /role:\s*[`"']listbox/])
    expect(script).not.toMatch(drawnLater);

  const page = await newPage({ locale: 'en-US' });
  await page.goto('/');
  await page.getByRole('combobox', { name: 'Strategy' }).click();
  await expect(page.getByRole('listbox').getByRole('option')).not.toHaveCount(0);
});

test('the first screen fetches neither the chart, the Markdown nor the Word library', async ({ newPage }) => {
  const page = await newPage({ locale: 'en-US' });
  const heavy = heavyLibraryRequests(page);
  await page.goto('/');
  await expect(page.getByTestId('cross-config-adaptive')).toBeVisible();
  // What loads just after the first render (stores, housekeeping, session opening) is in too.
  await page.waitForLoadState('networkidle');
  expect(heavy()).toEqual([]);
});

test('the shipped compression worker gives the stored form the page itself would write', async ({ newPage }) => {
  // The worker comes with the session storage code, which loads after the first script.
  const scripts = readdirSync(join(distDir, 'assets')).filter((name) => name.endsWith('.js'));
  const worker = `assets/${scripts.find((name) => /^mapCompression\.worker-[\w-]+\.js$/.test(name))}`;
  expect(
    scripts.some((name) => readFileSync(join(distDir, 'assets', name), 'utf8').includes(worker)),
    'a chunk of the page starts it',
  ).toBe(true);
  const text = JSON.stringify({
    state: { sessions: { s1: { id: 's1', title: 'Débat № 1 — 🙂', turns: [] } } },
    version: 1,
  });
  const page = await newPage();
  await page.goto('/');
  const compressed = await page.evaluate(
    ({ url, text }) =>
      new Promise<string | null>((done, fail) => {
        const w = new Worker(url, { type: 'module' });
        w.onmessage = (event) => done(event.data.compressed);
        w.onerror = (event) => fail(new Error(event.message));
        w.postMessage({ seq: 1, text });
      }),
    { url: `/${worker}`, text },
  );
  expect(compressed).toBe(lzString.compressToUTF16(text));
});

test('the shipped decoding worker, which the first script starts, gives the texts the page itself would read', async ({
  newPage,
}) => {
  const assets = readdirSync(join(distDir, 'assets'));
  const worker = assets.find((name) => /^entryDecoding\.worker-[\w-]+\.js$/.test(name));
  const starter = assets.find((name) => /^entryDecoding-[\w-]+\.js$/.test(name));
  const names = (script: string, what?: string) =>
    readFileSync(join(distDir, script), 'utf8').includes(`assets/${what}`);
  expect(names(mainScript(), starter) && names(`assets/${starter}`, worker), 'the first script starts it').toBe(true);
  const texts = ['{"id":"s1","title":"Débat № 1 — 🙂","turns":[]}', '{"id":"s2","title":"x"}'];
  const page = await newPage();
  await page.goto('/');
  const decoded = await page.evaluate(
    ({ url, raws }) =>
      new Promise<unknown>((done, fail) => {
        const w = new Worker(url, { type: 'module' });
        w.onmessage = (event) => done(event.data);
        w.onerror = (event) => fail(new Error(event.message));
        w.postMessage({ raws, batch: 100 });
      }),
    { url: `/assets/${worker}`, raws: [...texts.map((t) => lzString.compressToUTF16(t)), texts[1]] },
  );
  expect(decoded).toEqual({ from: 0, texts: [...texts, texts[1]] });
});

test('the build embeds woff2 fonts only, each face limited to its subset, and the style sheet names no other', () => {
  const assets = readdirSync(join(distDir, 'assets'));
  expect(assets.filter((name) => name.endsWith('.woff2')).length).toBeGreaterThanOrEqual(16);
  expect(assets.filter((name) => /\.(woff|ttf|otf)$/.test(name))).toEqual([]);
  const css = assets
    .filter((name) => name.endsWith('.css'))
    .map((name) => readFileSync(join(distDir, 'assets', name), 'utf8'));
  const fontUrls = css.join('\n').match(/url\([^)]*\.(woff2?|ttf|otf)\)/g) ?? [];
  expect(fontUrls.length).toBeGreaterThanOrEqual(16);
  expect(fontUrls.filter((url) => !url.endsWith('.woff2)'))).toEqual([]);
  // Each subset names its characters, so a page in basic Latin fetches the latin files alone.
  expect(css.join('\n').match(/unicode-range:/g)?.length).toBe(fontUrls.length);
});
