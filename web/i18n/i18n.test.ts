import frameBundle from '@i18n/resources/frame';
import { bundled, loaders } from 'virtual:interface-texts';
import { i18n, loadLanguageTexts } from './index';
import { LANGUAGE_STORAGE_KEY, SUPPORTED_LANGUAGES, type TranslationTree } from './languages';

function leafKeys(tree: TranslationTree, prefix = ''): string[] {
  return Object.entries(tree).flatMap(([k, v]) =>
    typeof v === 'string' ? [`${prefix}${k}`] : leafKeys(v, `${prefix}${k}.`),
  );
}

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

test('the frame bundle has every key in all eleven languages', () => {
  const reference = Object.entries(frameBundle['en-US'])
    .flatMap(([ns, tree]) => leafKeys(tree as TranslationTree, `${ns}:`))
    .sort();
  for (const language of SUPPORTED_LANGUAGES) {
    const tree = frameBundle[language];
    const keys = Object.entries(tree)
      .flatMap(([ns, t]) => leafKeys(t as TranslationTree, `${ns}:`))
      .sort();
    expect(keys, language).toEqual(reference);
  }
});

describe('texts loaded on demand', () => {
  test('only French and English come with the first script; each other language has a loader', () => {
    expect(Object.keys(bundled).sort()).toEqual(['en-US', 'fr-FR']);
    expect(Object.keys(loaders).sort()).toEqual(
      SUPPORTED_LANGUAGES.filter((l) => l !== 'fr-FR' && l !== 'en-US').sort(),
    );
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
