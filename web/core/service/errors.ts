/** Lookup of a translation key "<namespace>:<key>" with interpolation values. */
export type TranslateFn = (key: string, params?: Record<string, unknown>) => string;

export type ErrorContext = 'api' | 'orchestration' | (string & {});

export interface NormalizedError {
  /** "errors.<name>"; the readable text lives under "errors:<name>" */
  code: string;
  params: Record<string, unknown>;
  context: ErrorContext;
  original: unknown;
  rawMessage: string;
}

export const orchestrationErrorCodes = Object.freeze({
  ORCHESTRATOR_NO_RESULT: 'ORCHESTRATOR_NO_RESULT',
  UNKNOWN_ORCHESTRATION: 'UNKNOWN_ORCHESTRATION',
  NO_STRATEGY_SELECTED: 'NO_STRATEGY_SELECTED',
  EMPTY_PROMPT_FOR_STRATEGY: 'EMPTY_PROMPT_FOR_STRATEGY',
  SESSION_RESTORE_FAILED: 'SESSION_RESTORE_FAILED',
  LOCAL_STORAGE_QUOTA_EXCEEDED: 'LOCAL_STORAGE_QUOTA_EXCEEDED',
} as const);

export type OrchestrationErrorCode = keyof typeof orchestrationErrorCodes;

const NETWORK_PATTERN = /fetch|network|Failed to fetch|ECONNREFUSED|ENOTFOUND/i;
// "vide" as a word only: as a bare substring it matches every "provider".
const EMPTY_PATTERN = /\bvide\b|\bempty|no response|body is null/i;
const SPEND_CAP_PATTERN = /\[SPEND_CAP:([^:\]]+):([^\]]+?)(?::(\d{4}-\d{2}-\d{2}))?\]/;

export function isNormalizedError(value: unknown): value is NormalizedError {
  if (!value || typeof value !== 'object') return false;
  const v = value as Partial<NormalizedError>;
  return (
    typeof v.code === 'string' &&
    v.code.startsWith('errors.') &&
    !!v.params &&
    typeof v.params === 'object' &&
    typeof v.context === 'string' &&
    typeof v.rawMessage === 'string'
  );
}

function messageOf(error: unknown): string | undefined {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return undefined;
}

export function normalizeError(error: unknown, context: ErrorContext = 'api', status?: number): NormalizedError {
  if (isNormalizedError(error)) return error;
  const message = messageOf(error);
  const rawMessage = message ?? '';
  const build = (code: string, params: Record<string, unknown> = {}): NormalizedError => ({
    code,
    params,
    context,
    original: error,
    rawMessage,
  });

  if (typeof status === 'number' && status >= 400) return build('errors.http', { status });
  if (message !== undefined) {
    if (NETWORK_PATTERN.test(message)) return build('errors.network');
    const cap = SPEND_CAP_PATTERN.exec(message);
    if (cap) {
      const [, provider, model, regainDate] = cap;
      return regainDate
        ? build('errors.spendCapReachedWithDate', { provider, model, regainDate })
        : build('errors.spendCapReached', { provider, model });
    }
    if (EMPTY_PATTERN.test(message)) return build('errors.emptyResponse');
    return build('errors.generic', { message });
  }
  return build('errors.unknown');
}

/**
 * A fetch that rejected (other than by abort) never reached the service,
 * whatever words the engine put in its message (WebKit says "Load failed").
 */
export function networkError(error: unknown, context: ErrorContext): NormalizedError {
  return { ...normalizeError(error, context), code: 'errors.network', params: {} };
}

/** The text form handed to the views; `original` is left out (often not serialisable). */
export function normalizedErrorToText(error: NormalizedError): string {
  const { code, params, context, rawMessage } = error;
  return JSON.stringify({ code, params, context, rawMessage });
}

export function isAbortError(error: unknown): boolean {
  return !!error && typeof error === 'object' && (error as { name?: unknown }).name === 'AbortError';
}

/** The service's error message from a reply body (FastAPI `detail`, else `error`/`message`, else the text). */
export function parseBackendErrorDetail(body: unknown): string | null {
  let data = body;
  if (typeof body === 'string') {
    const trimmed = body.trim();
    if (!trimmed) return null;
    try {
      data = JSON.parse(trimmed);
    } catch {
      return trimmed.length > 500 ? `${trimmed.slice(0, 500)}...` : trimmed;
    }
  }
  if (!data || typeof data !== 'object') return typeof data === 'string' && data ? data : null;
  const record = data as Record<string, unknown>;
  const detail = record.detail;
  if (typeof detail === 'string' && detail) return detail;
  if (Array.isArray(detail)) {
    const parts = detail
      .map((item) => (item && typeof item === 'object' ? (item as { msg?: unknown }).msg : item))
      .filter((part): part is string => typeof part === 'string' && part.length > 0);
    if (parts.length) return parts.join('; ');
  }
  if (detail && typeof detail === 'object') {
    const inner = (detail as { message?: unknown }).message;
    return typeof inner === 'string' && inner ? inner : JSON.stringify(detail);
  }
  for (const field of ['error', 'message'] as const) {
    if (typeof record[field] === 'string' && record[field]) return record[field] as string;
  }
  return null;
}
