// @vitest-environment node
// The build's hand-over of the interface texts: the bundle files run as they are,
// one language per chunk, French alone inline in the first script.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { mergeResourceBundles, SUPPORTED_LANGUAGES, type ResourceBundle } from '@i18n/languages';
import { languagePreloadScript, readInterfaceTexts, textsEntryCode } from '../vite.config';

const resourcesDir = resolve(dirname(fileURLToPath(import.meta.url)), '..', 'i18n', 'resources');

test('every language of the bundle files comes out as the files give it', async () => {
  const modules = import.meta.glob<{ default: ResourceBundle }>('../i18n/resources/*.ts', { eager: true });
  const expected = mergeResourceBundles(
    Object.keys(modules)
      .sort()
      .map((path) => modules[path].default),
  );
  const found = await readInterfaceTexts(resourcesDir);
  expect(found.texts).toEqual(expected);
  expect(found.bundled).toEqual(['fr-FR']);
  expect(found.others).toEqual(SUPPORTED_LANGUAGES.filter((l) => l !== 'fr-FR'));
  expect(found.files).toEqual(
    expect.arrayContaining([join(resourcesDir, 'frame.ts'), join(resourcesDir, 'models.ts')]),
  );
}, 60_000);

test('bundle files merge in name order, tests and declarations aside; the entry inlines the bundled languages only', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'interface-texts-'));
  try {
    writeFileSync(
      join(folder, 'b.ts'),
      "export default { 'fr-FR': { common: { a: 'B', b: 'b' } }, de: { common: { a: 'Bd' } } };\n",
    );
    writeFileSync(
      join(folder, 'a.ts'),
      "export default { 'fr-FR': { common: { a: 'A', c: 'c' } }, 'en-US': { errors: { x: 'X' } } };\n",
    );
    writeFileSync(join(folder, 'a.test.ts'), "throw new Error('not a bundle');\n");
    writeFileSync(join(folder, 'c.d.ts'), 'declare const x: number;\n');
    const found = await readInterfaceTexts(folder);
    expect(found.texts).toEqual({
      'fr-FR': { common: { a: 'B', b: 'b', c: 'c' } },
      'en-US': { errors: { x: 'X' } },
      de: { common: { a: 'Bd' } },
    });

    const code = textsEntryCode(found);
    const bundled = /^export const bundled = (.*);$/m.exec(code)![1];
    expect(new Function(`return ${bundled};`)()).toEqual({ 'fr-FR': { common: { a: 'B', b: 'b', c: 'c' } } });
    expect(code).not.toContain('Bd');
    for (const language of found.others) expect(code).toContain(`import("virtual:interface-texts/${language}")`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}, 60_000);

test('the head script has the chunk of the starting language run at once, as the interface picks that language', () => {
  const script = languagePreloadScript(
    {
      primaries: { en: 'en-US', de: 'de', nb: 'no', no: 'no', fr: 'fr-FR' },
      bundled: ['fr-FR'],
      others: ['en-US', 'de', 'no'],
    },
    { 'en-US': '/assets/en.js', de: '/assets/de.js', no: '/assets/no.js' },
    'i18nextLng',
  );
  // Run as a module script of the page, which its load waits for (a preload link only fetched it).
  const preloaded = (stored: string | null, languages: string[]) => {
    const added: { tag: string; type?: string; src?: string }[] = [];
    const document = {
      createElement: (tag: string) => ({ tag }),
      head: { appendChild: (element: never) => added.push(element) },
    };
    const localStorage = { getItem: () => stored };
    new Function('document', 'navigator', 'localStorage', script)(document, { languages }, localStorage);
    return added.map((e) => `${e.tag} ${e.type} ${e.src}`);
  };
  expect(preloaded('de', ['en-US'])).toEqual(['script module /assets/de.js']);
  expect(preloaded(null, ['xx', 'en-GB'])).toEqual(['script module /assets/en.js']);
  expect(preloaded('nope', ['nb-NO'])).toEqual(['script module /assets/no.js']);
  // French ships with the first script; an unknown language shows French.
  expect(preloaded(null, ['fr-CA'])).toEqual([]);
  expect(preloaded(null, ['xx'])).toEqual([]);
});
