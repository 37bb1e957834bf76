import { matchInterfaceLanguage, mergeResourceBundles, resolveInterfaceLanguage } from './languages';

describe('resolveInterfaceLanguage', () => {
  test.each([
    [null, ['ja-JP', 'zh'], 'fr-FR'],
    [null, [], 'fr-FR'],
    [null, ['en-GB'], 'en-US'],
    [null, ['ja', 'de-AT'], 'de'],
    [null, ['nb-NO'], 'no'],
    [null, ['pt-BR'], 'pt'],
    [null, ['fr-CA'], 'fr-FR'],
    ['sv', ['de'], 'sv'],
    ['xx', ['it-IT'], 'it'],
    ['en', ['pl'], 'pl'], // only exact stored codes count
  ] as const)('stored %s, browser %j -> %s', (stored, browser, expected) => {
    expect(resolveInterfaceLanguage(stored, browser)).toBe(expected);
  });

  test('tags without an interface language match nothing', () => {
    expect(matchInterfaceLanguage('ru-RU')).toBeNull();
    expect(matchInterfaceLanguage('')).toBeNull();
    expect(matchInterfaceLanguage('DA_dk')).toBe('da');
  });
});

describe('mergeResourceBundles', () => {
  test('deep-merges namespaces across bundles; the later leaf wins; inputs stay unchanged', () => {
    const a = { 'en-US': { common: { actions: { close: 'Close', open: 'Open' } } } };
    const b = {
      'en-US': { common: { actions: { close: 'Shut' } }, errors: { x: 'X' } },
      'fr-FR': { common: { y: 'Y' } },
    };
    const merged = mergeResourceBundles([a, undefined as never, b]);
    expect(merged).toEqual({
      'en-US': { common: { actions: { close: 'Shut', open: 'Open' } }, errors: { x: 'X' } },
      'fr-FR': { common: { y: 'Y' } },
    });
    expect(a['en-US'].common.actions.close).toBe('Close');
  });
});
