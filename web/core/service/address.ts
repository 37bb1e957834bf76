import { isDesktopShell } from '@core/native';
import { checkService, isServiceUsable } from './trust';

export { isDesktopShell };

export const LOCAL_SERVICE_ORIGIN = 'http://127.0.0.1:8000';

// Set only by tests that run the client against a service on another port.
let apiBaseUrlOverride: string | null = null;

/** Points the client at another service base ("http://127.0.0.1:<port>/api"); null restores the default. */
export function setApiBaseUrl(base: string | null): void {
  apiBaseUrlOverride = base;
}

/**
 * Inside the shell the page origin is the shell's own, so the service is
 * called directly. Elsewhere (development and preview server on
 * http://localhost:3000) the page's own server proxies "/api".
 */
export function getApiBaseUrl(): string {
  if (apiBaseUrlOverride) return apiBaseUrlOverride;
  return isDesktopShell() ? `${LOCAL_SERVICE_ORIGIN}/api` : '/api';
}

/**
 * Origin of the service's health route: the API base without "/api" when the
 * base is absolute, else the local service itself (it answers CORS for the
 * development origin).
 */
export function getServiceOrigin(): string {
  const base = getApiBaseUrl();
  if (!/^https?:\/\//i.test(base)) return LOCAL_SERVICE_ORIGIN;
  return base.replace(/\/api\/?$/, '');
}

/**
 * True when the service answers and, in the shell, proves it holds the run's
 * secret: another program on the port counts as no service.
 */
export async function probeLocalBackendOnce(timeoutMs = 2000): Promise<boolean> {
  return isServiceUsable(await checkService(getServiceOrigin(), timeoutMs));
}

const REACHABILITY_ATTEMPTS = 12;
const REACHABILITY_PROBE_TIMEOUT_MS = 4000;
const REACHABILITY_PAUSE_MS = 600;

/** Gives the service time to finish starting: up to 12 probes, 600 ms apart. */
export async function isLocalBackendReachable(): Promise<boolean> {
  for (let attempt = 1; attempt <= REACHABILITY_ATTEMPTS; attempt++) {
    if (await probeLocalBackendOnce(REACHABILITY_PROBE_TIMEOUT_MS)) return true;
    if (attempt < REACHABILITY_ATTEMPTS) {
      await new Promise((resolve) => setTimeout(resolve, REACHABILITY_PAUSE_MS));
    }
  }
  return false;
}

export const LOCAL_BACKEND_UNREACHABLE_MESSAGE =
  'Le serveur local Quillastro (port 8000) est injoignable. Réessayez dans quelques secondes.';

export class LocalBackendUnreachableError extends Error {
  constructor() {
    super(LOCAL_BACKEND_UNREACHABLE_MESSAGE);
    this.name = 'LocalBackendUnreachableError';
  }
}

export function isLocalBackendUnreachableError(value: unknown): value is LocalBackendUnreachableError {
  return (
    value instanceof LocalBackendUnreachableError ||
    (!!value && typeof value === 'object' && (value as { name?: unknown }).name === 'LocalBackendUnreachableError')
  );
}
