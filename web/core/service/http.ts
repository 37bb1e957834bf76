import { getApiBaseUrl, getServiceOrigin } from './address';
import { fetchService } from './trust';
import { type ErrorContext, isAbortError, networkError, normalizeError, parseBackendErrorDetail } from './errors';

/** A JSON body already serialized and encoded as UTF-8 (and its SHA-256, when known): sent as it is. */
export class EncodedJson {
  constructor(
    readonly bytes: Uint8Array<ArrayBuffer>,
    readonly digest?: ArrayBuffer,
  ) {}
}

export interface ServiceCallOptions {
  method: 'GET' | 'POST' | 'DELETE';
  /** under the API base, starting with "/" */
  path: string;
  /** a value sent as JSON, or JSON already encoded */
  body?: unknown;
  timeoutMs: number;
  context: ErrorContext;
}

interface ServiceReply {
  status: number;
  text: string;
}

/**
 * Sends one request under the API base (resolved per request: the shell is
 * detected from the page) through `fetchService`, and reads the whole reply as text. When the time
 * limit abandons the request it rejects with the abort error; any other
 * failure is handed to `onFailure`, whose result is thrown.
 */
async function send(
  method: ServiceCallOptions['method'],
  path: string,
  body: unknown,
  timeoutMs: number,
  onFailure: (error: unknown) => unknown,
): Promise<ServiceReply> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetchService(
      getServiceOrigin(),
      {
        method,
        url: `${getApiBaseUrl()}${path}`,
        body: body === undefined ? undefined : body instanceof EncodedJson ? body.bytes : JSON.stringify(body),
        bodyDigest: body instanceof EncodedJson ? body.digest : undefined,
        headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
        signal: controller.signal,
      },
      timeoutMs,
    );
    return { status: response.status, text: await response.text() };
  } catch (error) {
    if (controller.signal.aborted) throw isAbortError(error) ? error : (controller.signal.reason ?? error);
    throw onFailure(error);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * One JSON call to the service. Rejects with the abort error when the time
 * limit abandons the request, with a `NormalizedError` "errors.network" when
 * the service cannot be reached, and with "errors.http" (message: the
 * service's `detail`, else "Erreur HTTP") for a status of 400 or more.
 */
export async function callService<T>({ method, path, body, timeoutMs, context }: ServiceCallOptions): Promise<T> {
  const { status, text } = await send(method, path, body, timeoutMs, (error) => networkError(error, context));
  if (status >= 400) {
    const message = parseBackendErrorDetail(text) ?? 'Erreur HTTP';
    throw normalizeError(new Error(message), context, status);
  }
  if (!text) return null as T;
  try {
    return JSON.parse(text) as T;
  } catch (error) {
    throw normalizeError(error, context);
  }
}

/** The service's list of strategies; the start-up sync only waits for its answer or failure. */
export function fetchStrategyList(): Promise<unknown> {
  return callService<unknown>({ method: 'GET', path: '/strategies', timeoutMs: 30_000, context: 'api' });
}

/** The reply of the request object: its status and its body, read as JSON when it is JSON. */
export interface ServiceResponse<T = unknown> {
  status: number;
  data: T;
}

/** A refused request of the request object; `response` is the service's reply when there was one. */
export class ServiceRequestError extends Error {
  readonly response?: ServiceResponse;

  constructor(message: string, response?: ServiceResponse, options?: { cause?: unknown }) {
    super(message, options);
    this.name = 'ServiceRequestError';
    this.response = response;
  }
}

function replyData(text: string): unknown {
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export const SERVICE_REQUEST_TIMEOUT_MS = 30_000;

/**
 * The client's request object for calls whose callers read the reply itself:
 * JSON body, base address resolved per request, 30 s limit. A status of 400 or
 * more rejects with a `ServiceRequestError` carrying the reply; a request that
 * never got one rejects with a `ServiceRequestError` without it, or with the
 * abort error when the time limit abandoned it.
 */
export const serviceHttp = {
  async post<T = unknown>(
    path: string,
    body: unknown,
    timeoutMs = SERVICE_REQUEST_TIMEOUT_MS,
  ): Promise<ServiceResponse<T>> {
    const { status, text } = await send('POST', path, body, timeoutMs, (error) => {
      const message = error instanceof Error ? error.message : String(error);
      return new ServiceRequestError(`Network error: ${message}`, undefined, { cause: error });
    });
    const data = replyData(text);
    if (status >= 400) throw new ServiceRequestError(`Request failed with status code ${status}`, { status, data });
    return { status, data: data as T };
  },
};
