// The first render waits for the starting language's texts, not for the fallback's.
import { LANGUAGE_STORAGE_KEY } from './languages';

const chunks = vi.hoisted(() => {
  const pending = (texts: object) => {
    let deliver = () => {};
    const loaded = new Promise<{ default: object }>((resolve) => (deliver = () => resolve({ default: texts })));
    return { loaded, deliver: () => deliver() };
  };
  return {
    german: pending({ common: { greeting: 'Hallo' } }),
    english: pending({ common: { greeting: 'Hello', onlyEnglish: 'English only' } }),
  };
});

vi.mock('virtual:interface-texts', () => ({
  bundled: { 'fr-FR': { common: { greeting: 'Bonjour' } } },
  loaders: { de: () => chunks.german.loaded, 'en-US': vi.fn(() => chunks.english.loaded) },
}));

beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
});

const settled = async (promise: Promise<unknown>) => {
  let done = false;
  void promise.then(() => (done = true));
  for (let i = 0; i < 20; i++) await Promise.resolve();
  return done;
};

test('a German start is ready once German is in, while English is still on its way', async () => {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, 'de');
  const { i18n, i18nReady } = await import('./index');
  expect(await settled(i18nReady)).toBe(false);

  chunks.german.deliver();
  await i18nReady;
  expect(i18n.language).toBe('de');
  expect(i18n.t('common:greeting')).toBe('Hallo');
  expect(i18n.hasResourceBundle('en-US', 'common')).toBe(false);

  chunks.english.deliver();
  await vi.waitFor(() => expect(i18n.t('common:onlyEnglish')).toBe('English only'));
  expect(i18n.t('common:greeting')).toBe('Hallo');
  expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('de');
});

test('the fallback is fetched once the first screen is painted, not beside it', async () => {
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
    callback(0);
    return 0;
  });
  const { loaders } = await import('virtual:interface-texts');
  vi.mocked(loaders['en-US']).mockClear();
  localStorage.setItem(LANGUAGE_STORAGE_KEY, 'fr-FR');
  const { holdUntilFirstPaint, firstRenderDone } = await import('@core/frame/firstPaint');
  holdUntilFirstPaint();
  const { i18n } = await import('./index');
  await new Promise((r) => setTimeout(r, 10));
  expect(loaders['en-US']).not.toHaveBeenCalled();
  expect(i18n.t('common:greeting')).toBe('Bonjour');

  firstRenderDone();
  await vi.waitFor(() => expect(loaders['en-US']).toHaveBeenCalled());
  vi.restoreAllMocks();
});
