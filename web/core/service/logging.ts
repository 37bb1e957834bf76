// Console copies of service records: long texts shortened, provider keys hidden.

const MAX_LOGGED_TEXT = 500;
export const REDACTED = '[redacted]';

// Fields that hold provider keys, in requests (`api_keys`, `api_key`) or in
// records the views build around them.
const SECRET_FIELDS = /^(api_?keys?|authorization|x-api-key)$/i;

function redactSecret(value: unknown): unknown {
  if (value === null || value === undefined || value === '') return value;
  if (typeof value === 'object' && !Array.isArray(value)) {
    // Keep which providers carry a key, never the key itself.
    return Object.fromEntries(Object.keys(value as object).map((provider) => [provider, REDACTED]));
  }
  return REDACTED;
}

function copyForLog(value: unknown, seen: WeakMap<object, unknown>): unknown {
  if (typeof value === 'string') {
    return value.length > MAX_LOGGED_TEXT ? `${value.slice(0, MAX_LOGGED_TEXT)}...` : value;
  }
  if (!value || typeof value !== 'object') return value;
  if (seen.has(value)) return '[Circular]';
  if (value instanceof Error) {
    return { name: value.name, message: copyForLog(value.message, seen) };
  }
  if (Array.isArray(value)) {
    const out: unknown[] = [];
    seen.set(value, out);
    for (const item of value) out.push(copyForLog(item, seen));
    return out;
  }
  if (value instanceof Date) return value;
  const out: Record<string, unknown> = {};
  seen.set(value, out);
  for (const [key, item] of Object.entries(value)) {
    out[key] = SECRET_FIELDS.test(key) ? redactSecret(item) : copyForLog(item, seen);
  }
  return out;
}

/**
 * A copy of a value for the console: every text longer than 500 characters is
 * cut to 500 followed by "...", and provider keys are replaced. The value
 * itself is not changed.
 */
export function truncateResponseTextsForLogging<T>(value: T): T {
  return copyForLog(value, new WeakMap()) as T;
}

/** The first 50 characters of a prompt, for log lines. */
export function previewText(text: string | null | undefined): string {
  if (!text) return '';
  return text.length > 50 ? `${text.slice(0, 50)}...` : text;
}
