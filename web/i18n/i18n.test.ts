import frameBundle from '@i18n/resources/frame';
import { bundled, loaders } from 'virtual:interface-texts';
import { i18n, loadLanguageTexts } from './index';
import { LANGUAGE_STORAGE_KEY, SUPPORTED_LANGUAGES, type TranslationTree } from './languages';

afterEach(async () => {
  await i18n.changeLanguage('fr-FR');
});

describe('t', () => {
  beforeAll(() => {
    i18n.addResourceBundle(
      'en-US',
      'common',
      {
        probe: {
          hello: 'Hello {{name}}',
          item_one: '{{count}} item',
          item_other: '{{count}} items',
          onlyEn: 'English only',
        },
      },
      true,
      true,
    );
    i18n.addResourceBundle(
      'fr-FR',
      'common',
      { probe: { hello: 'Bonjour {{name}}', item_one: '{{count}} élément', item_other: '{{count}} éléments' } },
      true,
      true,
    );
  });

  test('interpolates and picks _one/_other by language rules', async () => {
    await i18n.changeLanguage('fr-FR');
    expect(i18n.t('common:probe.hello', { name: 'Ada' })).toBe('Bonjour Ada');
    expect(i18n.t('common:probe.item', { count: 0 })).toBe('0 élément'); // French counts 0 as singular
    expect(i18n.t('common:probe.item', { count: 2 })).toBe('2 éléments');
    await i18n.changeLanguage('en-US');
    expect(i18n.t('common:probe.item', { count: 0 })).toBe('0 items');
  });

  test('falls back to en-US, then the default text, then the key', async () => {
    await i18n.changeLanguage('de');
    expect(i18n.t('common:probe.onlyEn')).toBe('English only');
    expect(i18n.t('common:probe.missing', 'Default text')).toBe('Default text');
    expect(i18n.t('common:probe.missing', { defaultValue: 'Other default' })).toBe('Other default');
    expect(i18n.t('common:probe.missing')).toBe('probe.missing');
    expect(i18n.t('probe.hello', { ns: 'common', name: 'x' })).toBe('Hello x');
  });

  test('the closing text is given in every language', () => {
    expect(i18n.getFixedT('en-US')('common:app.closing')).toBe('Closing…');
    expect(i18n.getFixedT('fr-FR')('common:app.closing')).toBe('Fermeture…');
  });
});

function leafTexts(bundle: Record<string, TranslationTree>): Map<string, string> {
  const texts = new Map<string, string>();
  const walk = (tree: TranslationTree, prefix: string) => {
    for (const [k, v] of Object.entries(tree)) {
      if (typeof v === 'string') texts.set(`${prefix}${k}`, v);
      else walk(v, `${prefix}${k}.`);
    }
  };
  for (const [ns, tree] of Object.entries(bundle)) walk(tree, `${ns}:`);
  return texts;
}

const placeholders = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();
// A plural suffix such as {{turnsPlural}} only suits languages that form plurals that way.
const required = (text: string) => placeholders(text).filter((name) => !name.endsWith('Plural'));

const pluralOther = (key: string) => key.replace(/_(zero|two|few|many)$/, '_other');

// Every bundle file, checked whole: the first render does not wait for the fallback, so a key
// missing from one language would show raw until the fallback is in.
const bundleFiles = import.meta.glob<{ default: Record<string, Record<string, TranslationTree>> }>('./resources/*.ts', {
  eager: true,
});

test.each(Object.entries(bundleFiles).map(([path, module]) => [path.replace(/^.*\/|\.ts$/g, ''), module.default]))(
  'the %s bundle has every key, with the same placeholders, in all eleven languages',
  (_name, bundle) => {
    const reference = leafTexts(bundle['en-US']);
    for (const language of SUPPORTED_LANGUAGES) {
      const texts = leafTexts(bundle[language]);
      expect(
        [...reference.keys()].filter((key) => !texts.has(key)),
        `${language} lacks`,
      ).toEqual([]);
      // Beyond the English keys, only the plural forms a language has and English has not.
      const extra = [...texts.keys()].filter((key) => !reference.has(key));
      expect(
        extra.filter((key) => !reference.has(pluralOther(key))),
        `${language} adds`,
      ).toEqual([]);
      for (const [key, text] of texts) {
        const english = reference.get(key) ?? reference.get(pluralOther(key))!;
        expect(required(text), `${language} ${key}`).toEqual(required(english));
        expect(placeholders(english), `${language} ${key}`).toEqual(expect.arrayContaining(placeholders(text)));
        expect(text.trim(), `${language} ${key}`).not.toBe('');
      }
    }
  },
);

test('Portuguese names a turn one way, on the screens, in the history and in the exports', () => {
  const portuguese = Object.values(bundleFiles).flatMap((module) => [...leafTexts(module.default.pt).entries()]);
  const word = (pattern: RegExp) => portuguese.filter(([, text]) => pattern.test(text)).map(([key]) => key);
  expect(word(/\bvoltas?\b/i)).toEqual([]);
  expect(word(/\bturnos?\b/i).length).toBeGreaterThan(0);
});

describe('texts loaded on demand', () => {
  test('only French comes with the first script; each other language, the fallback too, has a loader', () => {
    expect(Object.keys(bundled)).toEqual(['fr-FR']);
    expect(Object.keys(loaders).sort()).toEqual(SUPPORTED_LANGUAGES.filter((l) => l !== 'fr-FR').sort());
  });

  test('a switch to a language not loaded yet waits for its texts, then shows and keeps it', async () => {
    await i18n.changeLanguage('fr-FR');
    expect(i18n.hasResourceBundle('it', 'common')).toBe(false);
    const switching = i18n.changeLanguage('it');
    expect(i18n.language).toBe('fr-FR');
    await switching;
    expect(i18n.language).toBe('it');
    expect(i18n.t('common:app.closing')).toBe(frameBundle.it.common.app.closing);
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('it');
  });

  test('a language is fetched once; an unknown one has no texts', async () => {
    expect(await loadLanguageTexts('sv')).toBe(await loadLanguageTexts('sv'));
    expect(await loadLanguageTexts('xx')).toEqual({});
  });
});
