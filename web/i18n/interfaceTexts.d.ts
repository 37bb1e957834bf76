// The interface texts as the build hands them over, one language per chunk
// (made from the bundle files in resources/ by the build settings).
declare module 'virtual:interface-texts' {
  type LanguageTexts = Record<string, import('@i18n/languages').TranslationTree>;
  /** The languages shipped with the first script. */
  export const bundled: Record<string, LanguageTexts>;
  /** One loader per other language. */
  export const loaders: Record<string, () => Promise<{ default: LanguageTexts }>>;
}

declare module 'virtual:interface-texts/*' {
  const texts: Record<string, import('@i18n/languages').TranslationTree>;
  export default texts;
}
