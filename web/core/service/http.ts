import axios from 'axios';
import { getApiBaseUrl } from './address';
import {
  type ErrorContext,
  isAbortError,
  networkError,
  normalizeError,
  parseBackendErrorDetail,
} from './errors';

export interface ServiceCallOptions {
  method: 'GET' | 'POST' | 'DELETE';
  /** under the API base, starting with "/" */
  path: string;
  body?: unknown;
  timeoutMs: number;
  context: ErrorContext;
}

/**
 * One JSON call to the service. Rejects with the abort error when the time
 * limit abandons the request, with a `NormalizedError` "errors.network" when
 * the service cannot be reached, and with "errors.http" (message: the
 * service's `detail`, else "Erreur HTTP") for a status of 400 or more.
 */
export async function callService<T>({ method, path, body, timeoutMs, context }: ServiceCallOptions): Promise<T> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  const failure = (error: unknown): unknown => {
    if (controller.signal.aborted) return isAbortError(error) ? error : (controller.signal.reason ?? error);
    return networkError(error, context);
  };
  try {
    let response: Response;
    let text: string;
    try {
      response = await fetch(`${getApiBaseUrl()}${path}`, {
        method,
        headers: body === undefined ? undefined : { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: controller.signal,
      });
      text = await response.text();
    } catch (error) {
      throw failure(error);
    }
    if (response.status >= 400) {
      const message = parseBackendErrorDetail(text) ?? 'Erreur HTTP';
      throw normalizeError(new Error(message), context, response.status);
    }
    if (!text) return null as T;
    try {
      return JSON.parse(text) as T;
    } catch (error) {
      throw normalizeError(error, context);
    }
  } finally {
    clearTimeout(timer);
  }
}

/** The service's list of strategies; the start-up sync only waits for its answer or failure. */
export function fetchStrategyList(): Promise<unknown> {
  return callService<unknown>({ method: 'GET', path: '/strategies', timeoutMs: 30_000, context: 'api' });
}

/**
 * The client's request object for calls that go through axios: base address
 * resolved per request (the shell is detected from the page), 30 s limit.
 */
export const serviceHttp = axios.create({
  timeout: 30_000,
  headers: { 'Content-Type': 'application/json' },
});

serviceHttp.interceptors.request.use((config) => {
  config.baseURL = getApiBaseUrl();
  return config;
});
