// Interface languages and the pure helpers around them (no i18next here).

export const SUPPORTED_LANGUAGES = ['fr-FR', 'en-US', 'es', 'it', 'de', 'nl', 'pt', 'pl', 'sv', 'da', 'no'] as const;
export type InterfaceLanguage = (typeof SUPPORTED_LANGUAGES)[number];

export const DEFAULT_LANGUAGE: InterfaceLanguage = 'fr-FR';
export const FALLBACK_LANGUAGE: InterfaceLanguage = 'en-US';
export const NAMESPACES = ['common', 'errors', 'orchestration', 'metrics', 'settings', 'strategies'] as const;
export type Namespace = (typeof NAMESPACES)[number];

/** The localisation library's own storage key for the chosen language. */
export const LANGUAGE_STORAGE_KEY = 'i18nextLng';

/** Each language named in itself, so that a user can find theirs whatever is shown. */
export const LANGUAGE_NATIVE_NAMES: Readonly<Record<InterfaceLanguage, string>> = Object.freeze({
  'fr-FR': 'Français',
  'en-US': 'English',
  es: 'Español',
  it: 'Italiano',
  de: 'Deutsch',
  nl: 'Nederlands',
  pt: 'Português',
  pl: 'Polski',
  sv: 'Svenska',
  da: 'Dansk',
  no: 'Norsk',
});

const BY_PRIMARY_SUBTAG: Readonly<Record<string, InterfaceLanguage>> = {
  fr: 'fr-FR',
  en: 'en-US',
  es: 'es',
  it: 'it',
  de: 'de',
  nl: 'nl',
  pt: 'pt',
  pl: 'pl',
  sv: 'sv',
  da: 'da',
  no: 'no',
  nb: 'no',
  nn: 'no',
};

/** Maps a language tag ("en-GB", "pt_BR", "nb") to an interface language, or null when there is none. */
export function matchInterfaceLanguage(tag: string | null | undefined): InterfaceLanguage | null {
  if (!tag) return null;
  const exact = SUPPORTED_LANGUAGES.find((l) => l.toLowerCase() === tag.toLowerCase());
  if (exact) return exact;
  const primary = tag.toLowerCase().split(/[-_]/)[0];
  return BY_PRIMARY_SUBTAG[primary] ?? null;
}

/** The stored choice when it is valid, else the first supported browser language, else French. */
export function resolveInterfaceLanguage(
  stored: string | null | undefined,
  browserLanguages: readonly string[],
): InterfaceLanguage {
  const fromStore = SUPPORTED_LANGUAGES.find((l) => l === stored);
  if (fromStore) return fromStore;
  for (const tag of browserLanguages) {
    const match = matchInterfaceLanguage(tag);
    if (match) return match;
  }
  return DEFAULT_LANGUAGE;
}

export type TranslationTree = { [key: string]: string | TranslationTree };
export type ResourceBundle = Partial<Record<string, Partial<Record<string, TranslationTree>>>>;

function isTree(value: unknown): value is TranslationTree {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function mergeTree(target: TranslationTree, source: TranslationTree): void {
  for (const [key, value] of Object.entries(source)) {
    const existing = target[key];
    if (isTree(value)) {
      if (!isTree(existing)) target[key] = {};
      mergeTree(target[key] as TranslationTree, value);
    } else if (typeof value === 'string') {
      target[key] = value;
    }
  }
}

/** Deep-merges bundles of {language: {namespace: tree}}; a later bundle wins on the same leaf. Inputs stay unchanged. */
export function mergeResourceBundles(
  bundles: readonly ResourceBundle[],
): Record<string, Record<string, TranslationTree>> {
  const merged: Record<string, Record<string, TranslationTree>> = {};
  for (const bundle of bundles) {
    // A bundle file without a default export must not take the others down.
    if (!isTree(bundle)) continue;
    for (const [language, namespaces] of Object.entries(bundle)) {
      if (!isTree(namespaces)) continue;
      const target = (merged[language] ??= {});
      for (const [ns, tree] of Object.entries(namespaces)) {
        if (!isTree(tree)) continue;
        mergeTree((target[ns] ??= {}), tree);
      }
    }
  }
  return merged;
}

/** The forms of a counted text; `few` and `many` only where the language has them. */
export interface Plural {
  one: string;
  other: string;
  few?: string;
  many?: string;
}

/** A counted text under its key with i18next's plural suffixes ("key_one", "key_other", ...). */
export function plural(key: string, forms: Plural): Record<string, string> {
  return Object.fromEntries(Object.entries(forms).map(([form, text]) => [`${key}_${form}`, text]));
}
