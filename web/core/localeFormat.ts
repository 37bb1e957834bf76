// Numbers, money, sizes and label separators in the interface language.

const formatters = new Map<string, Intl.NumberFormat>();

// The interface's Portuguese is that of Portugal; a bare "pt" formats as Brazil's.
const INTL_LOCALES: Readonly<Record<string, string>> = { pt: 'pt-PT' };

/** The locale the platform's formatters use for an interface language. */
export function intlLocale(language: string): string {
  return INTL_LOCALES[language] ?? (language || 'fr-FR');
}

/** One formatter per language and options: building one costs far more than using it. */
function formatter(language: string, options: Intl.NumberFormatOptions = {}): Intl.NumberFormat {
  const key = `${language}|${JSON.stringify(options)}`;
  let found = formatters.get(key);
  if (!found) {
    try {
      found = new Intl.NumberFormat(intlLocale(language), options);
    } catch {
      found = new Intl.NumberFormat('fr-FR', options);
    }
    formatters.set(key, found);
  }
  return found;
}

/** A count or measure with the language's digit grouping and decimal sign. */
export function formatNumber(value: number, language: string, options?: Intl.NumberFormatOptions): string {
  return formatter(language, options).format(Number.isFinite(value) ? value : 0);
}

/** Decimals of a euro amount: 2 from 1 €, 4 from 0.0001 €, 6 below, so that small costs stay readable. */
export function costDecimals(value: number): number {
  const abs = Math.abs(value);
  return abs >= 1 ? 2 : abs >= 0.0001 || abs === 0 ? 4 : 6;
}

/** A euro amount as the language writes money: "0,0031 €" in French, "€0.0031" in English. Not a number: 0. */
export function formatMoney(value: unknown, language: string, decimals?: number): string {
  const amount = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  const digits = decimals ?? costDecimals(amount);
  return formatter(language, {
    style: 'currency',
    currency: 'EUR',
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  }).format(amount);
}

/** An amount without its currency sign, with the money decimals (chart axes, price lines). */
export function formatAmount(value: number, language: string, decimals = costDecimals(value)): string {
  return formatNumber(value, language, { minimumFractionDigits: decimals, maximumFractionDigits: decimals });
}

/** A share given in percent (0.4 → "0,4 %" in French). */
export function formatPercent(percent: number, language: string, decimals = 1): string {
  return formatNumber(percent / 100, language, {
    style: 'percent',
    minimumFractionDigits: decimals,
    maximumFractionDigits: decimals,
  });
}

const dateFormatters = new Map<string, Intl.DateTimeFormat>();

/** A date or time in the language's form; one formatter per language and options, as for numbers. */
export function formatDate(date: Date, language: string, options: Intl.DateTimeFormatOptions): string {
  const key = `${language}|${JSON.stringify(options)}`;
  let found = dateFormatters.get(key);
  if (!found) {
    try {
      found = new Intl.DateTimeFormat(intlLocale(language), options);
    } catch {
      found = new Intl.DateTimeFormat('fr-FR', options);
    }
    dateFormatters.set(key, found);
  }
  return found.format(date);
}

const BYTE_UNITS = ['byte', 'kilobyte', 'megabyte', 'gigabyte'] as const;

/** A storage size with the language's unit names ("16,9 ko", "16.9 kB"). */
export function formatBytes(bytes: number, language: string): string {
  if (!Number.isFinite(bytes) || bytes <= 0)
    return formatNumber(0, language, { style: 'unit', unit: 'byte', unitDisplay: 'short' });
  const step = Math.min(BYTE_UNITS.length - 1, Math.floor(Math.log(bytes) / Math.log(1024)));
  return formatNumber(bytes / 1024 ** step, language, {
    style: 'unit',
    unit: BYTE_UNITS[step],
    unitDisplay: 'short',
    maximumFractionDigits: 1,
    minimumFractionDigits: step === 0 ? 0 : 1,
  });
}

/** What follows a label before its value: French puts a no-break space before the colon. */
export function labelColon(language: string): string {
  return (language || 'fr-FR').toLowerCase().startsWith('fr') ? '\u00a0: ' : ': ';
}

/** A noun shown inside a line in lower case, except where the language capitalises nouns (German). */
export function inlineNoun(text: string, language: string): string {
  return (language || '').toLowerCase().startsWith('de') ? text : text.toLocaleLowerCase(language || 'fr-FR');
}
