import i18n, { type BackendModule, type ResourceKey } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { bundled, loaders } from 'virtual:interface-texts';
import { afterFirstPaint } from '@core/frame/firstPaint';
import {
  DEFAULT_LANGUAGE,
  FALLBACK_LANGUAGE,
  LANGUAGE_STORAGE_KEY,
  NAMESPACES,
  SUPPORTED_LANGUAGES,
  resolveInterfaceLanguage,
  type TranslationTree,
} from './languages';

type LanguageTexts = Record<string, TranslationTree>;

// Every area ships its own bundle file; the build hands them over one language
// per chunk. The default language comes with the first script; the fallback
// loads once the first screen is painted.
const loading = new Map<string, Promise<LanguageTexts>>();

/** The texts of one interface language, loaded once; an unknown language has none. */
export function loadLanguageTexts(language: string): Promise<LanguageTexts> {
  const shipped = bundled[language];
  if (shipped) return Promise.resolve(shipped);
  const load = loaders[language];
  if (!load) return Promise.resolve({});
  let pending = loading.get(language);
  if (!pending) {
    pending = load().then((module) => module.default);
    // A failed load (say, a chunk that could not be read) may be tried again.
    pending.catch(() => loading.delete(language));
    loading.set(language, pending);
  }
  return pending;
}

// i18next asks for each namespace of a language it is about to show, and
// switches only once they are in. The starting language's texts are all the first
// screen needs (every language has every key): the fallback's are fetched once it is painted.
const languageChunks: BackendModule = {
  type: 'backend',
  init() {},
  read(language, namespace, callback) {
    (language === startingLanguage
      ? loadLanguageTexts(language)
      : afterFirstPaint().then(() => loadLanguageTexts(language))
    ).then(
      (texts) => callback(null, (texts[namespace] ?? {}) as ResourceKey),
      (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), false),
    );
  },
};

function readStoredLanguage(): string | null {
  try {
    return globalThis.localStorage?.getItem(LANGUAGE_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

function storeLanguage(language: string): void {
  try {
    globalThis.localStorage?.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    /* the choice is then kept for this run only */
  }
}

// Unsupported browser languages show French, not the English fallback.
const startingLanguage = resolveInterfaceLanguage(
  readStoredLanguage(),
  typeof navigator === 'undefined' ? [] : (navigator.languages ?? [navigator.language]),
);
// The language shown is the one kept for the next start.
i18n.on('languageChanged', storeLanguage);

void i18n
  .use(languageChunks)
  .use(initReactI18next)
  .init({
    lng: startingLanguage,
    // i18next keeps and extends the object it is given; the shipped texts stay as built.
    resources: structuredClone(bundled),
    partialBundledLanguages: true,
    supportedLngs: [...SUPPORTED_LANGUAGES],
    nonExplicitSupportedLngs: false,
    load: 'currentOnly',
    fallbackLng: FALLBACK_LANGUAGE,
    ns: [...NAMESPACES],
    defaultNS: 'common',
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
    react: { useSuspense: false },
  })
  .catch((error: unknown) => console.error('[i18n] The interface texts could not be loaded:', error));

/**
 * Settles when the texts of the starting language are in; the first render waits
 * for it, not for the fallback: every language has every key (i18n.test.ts), so
 * no text on screen needs the fallback meanwhile.
 */
export const i18nReady: Promise<unknown> = loadLanguageTexts(startingLanguage)
  .then((texts) => {
    // The backend puts them in too; whichever comes first, the first render has them.
    for (const namespace of NAMESPACES)
      if (!i18n.hasResourceBundle(startingLanguage, namespace))
        i18n.addResourceBundle(startingLanguage, namespace, texts[namespace] ?? {});
  })
  .catch((error: unknown) => console.error('[i18n] The interface texts could not be loaded:', error));

/**
 * Runs `start` once the starting language's texts are in: at once when they came
 * with the first script, so that what it draws is in the page before the page has loaded.
 */
export function whenTextsReady(start: () => void): void {
  if (bundled[startingLanguage]) start();
  else void i18nReady.then(start);
}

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
