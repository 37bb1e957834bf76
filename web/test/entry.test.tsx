// The entry script draws the first screen: in the page by the time the script has
// run when the language's texts came with it, after them when they load on demand.
import { LANGUAGE_STORAGE_KEY } from '@i18n/languages';

const german = vi.hoisted(() => {
  let deliver = () => {};
  const loaded = new Promise<{ default: object }>(
    (resolve) => (deliver = () => resolve({ default: { common: { greeting: 'Hallo' } } })),
  );
  return { loaded, deliver: () => deliver() };
});

vi.mock('virtual:interface-texts', () => ({
  bundled: { 'fr-FR': { common: { greeting: 'Bonjour' } } },
  loaders: { de: () => german.loaded, 'en-US': async () => ({ default: { common: { greeting: 'Hello' } } }) },
}));

vi.mock('@ui/frame/App', async () => {
  const { useTranslation } = await import('react-i18next');
  return {
    App: function App() {
      const { t } = useTranslation();
      return <p data-testid="first-screen">{t('common:greeting')}</p>;
    },
  };
});

beforeEach(() => {
  // The entry is run as the page runs it, outside React's test scope.
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
  vi.resetModules();
  document.body.innerHTML = '<div id="root"></div>';
});

test.each([
  ['fr-FR', 'Bonjour', false],
  ['de', 'Hallo', true],
])('a start in %s draws "%s" (texts loaded on demand: %s)', async (language, greeting, onDemand) => {
  localStorage.setItem(LANGUAGE_STORAGE_KEY, language);
  await import('../main');
  const root = document.getElementById('root')!;
  if (onDemand) {
    expect(root).toBeEmptyDOMElement();
    german.deliver();
    await vi.waitFor(() => expect(root).not.toBeEmptyDOMElement());
  }
  expect(root).toHaveTextContent(greeting);
});
