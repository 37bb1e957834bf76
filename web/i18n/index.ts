import i18n from 'i18next';
import LanguageDetector from 'i18next-browser-languagedetector';
import { initReactI18next } from 'react-i18next';
import {
  DEFAULT_LANGUAGE, FALLBACK_LANGUAGE, LANGUAGE_STORAGE_KEY, NAMESPACES, SUPPORTED_LANGUAGES,
  mergeResourceBundles, resolveInterfaceLanguage, type ResourceBundle,
} from './languages';

// Every area ships its own bundle file; none edits a shared one.
const bundleModules = import.meta.glob<{ default: ResourceBundle }>('./resources/*.ts', { eager: true });
const bundles = Object.keys(bundleModules)
  .sort()
  .map((path) => bundleModules[path].default);

function readStoredLanguage(): string | null {
  try {
    return globalThis.localStorage?.getItem(LANGUAGE_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

const detector = new LanguageDetector();
// Unsupported browser languages show French, not the English fallback.
detector.addDetector({
  name: 'interfaceLanguage',
  lookup: () =>
    resolveInterfaceLanguage(readStoredLanguage(), typeof navigator === 'undefined' ? [] : (navigator.languages ?? [navigator.language])),
});

void i18n
  .use(detector)
  .use(initReactI18next)
  .init({
    resources: mergeResourceBundles(bundles),
    supportedLngs: [...SUPPORTED_LANGUAGES],
    nonExplicitSupportedLngs: false,
    load: 'currentOnly',
    fallbackLng: FALLBACK_LANGUAGE,
    ns: [...NAMESPACES],
    defaultNS: 'common',
    interpolation: { escapeValue: false },
    returnNull: false,
    detection: {
      order: ['interfaceLanguage'],
      caches: ['localStorage'],
      lookupLocalStorage: LANGUAGE_STORAGE_KEY,
    },
    initAsync: false,
    react: { useSuspense: false },
  });

function reflectLanguage(language: string) {
  if (typeof document !== 'undefined') document.documentElement.lang = language || DEFAULT_LANGUAGE;
}
reflectLanguage(i18n.language);
i18n.on('languageChanged', reflectLanguage);

/** The interface language, "fr-FR" when none is set. */
export function currentLanguage(): string {
  return i18n.language || DEFAULT_LANGUAGE;
}

/** The strategy's name in the interface language, or the fallback when the id has none. */
export function getStrategyLabel(strategyId: string | null | undefined, fallback = ''): string {
  if (!strategyId) return fallback;
  const key = `strategies:names.${strategyId}`;
  return i18n.exists(key) ? i18n.t(key) : fallback;
}

export { i18n };
export const t = i18n.t.bind(i18n);
export default i18n;
