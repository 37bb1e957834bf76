// Wrappers around the desktop shell's command bridge. Outside the shell there
// is no bridge: commands fail, links open in a new browser window and the
// log-paths query answers null.

export const SHELL_HOST_NAME = 'quillastro.localhost';

/**
 * What the shell injects into the top frame. `invoke` posts one named command
 * and settles with its JSON answer or its error text; `transformCallback`
 * registers a page function under a numeric id that the core calls back
 * (events are delivered this way after "plugin:event|listen").
 */
export interface ShellBridge {
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  transformCallback?: (callback: (payload: unknown) => void, once?: boolean) => number;
  /** The local service's secret of this run (see `core/service/trust.ts`). */
  serviceSecret?: () => string;
}

declare global {
  interface Window {
    __QUILLASTRO_BRIDGE__?: ShellBridge;
  }
}

function currentWindow(): Window | undefined {
  return typeof window === 'undefined' ? undefined : window;
}

export function getShellBridge(): ShellBridge | undefined {
  const bridge = currentWindow()?.__QUILLASTRO_BRIDGE__;
  return bridge && typeof bridge.invoke === 'function' ? bridge : undefined;
}

export function isDesktopShell(): boolean {
  const w = currentWindow();
  if (!w) return false;
  if (getShellBridge()) return true;
  try {
    return w.location.hostname === SHELL_HOST_NAME;
  } catch {
    return false;
  }
}

export async function invokeNative<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = getShellBridge();
  if (!bridge) throw new Error(`Desktop shell bridge unavailable (command ${command})`);
  return (await bridge.invoke(command, args)) as T;
}

export async function openExternalUrl(url: string): Promise<void> {
  if (!url) return;
  if (isDesktopShell()) {
    try {
      await invokeNative('plugin:opener|open_url', { url });
      return;
    } catch (error) {
      console.warn('[openExternalUrl] Shell opener failed, using a browser window:', error);
    }
  }
  try {
    currentWindow()?.open(url, '_blank', 'noopener,noreferrer');
  } catch (error) {
    console.warn('[openExternalUrl] Could not open', url, error);
  }
}

export interface BackendLogPaths {
  logDir: string | null;
  backendPythonLog: string | null;
  stderrStatusLog: string | null;
  startupLog: string | null;
  error: string | null;
}

const LOG_PATH_FIELDS: ReadonlyArray<[keyof BackendLogPaths, string]> = [
  ['logDir', 'log_dir'],
  ['backendPythonLog', 'backend_python_log'],
  ['stderrStatusLog', 'stderr_status_log'],
  ['startupLog', 'startup_log'],
  ['error', 'error'],
];

/** Reads either key spelling; anything that is not a text becomes null. */
export function normalizeBackendLogPaths(raw: unknown): BackendLogPaths | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const source = raw as Record<string, unknown>;
  const result = {} as BackendLogPaths;
  for (const [camel, snake] of LOG_PATH_FIELDS) {
    const value = camel in source ? source[camel] : source[snake];
    result[camel] = typeof value === 'string' ? value : null;
  }
  return result;
}

export async function getBackendLogPaths(): Promise<BackendLogPaths | null> {
  if (!isDesktopShell()) return null;
  try {
    return normalizeBackendLogPaths(await invokeNative('get_backend_log_paths'));
  } catch (error) {
    console.warn('[getBackendLogPaths] failed:', error);
    return null;
  }
}

export type UnlistenFn = () => void;

/**
 * Subscribes to a shell event. Resolves with a function that ends the
 * subscription; rejects outside the shell or when the bridge cannot call back.
 */
export async function listenNativeEvent(event: string, handler: (payload: unknown) => void): Promise<UnlistenFn> {
  const bridge = getShellBridge();
  if (!bridge?.transformCallback) throw new Error(`Desktop shell events unavailable (${event})`);
  const handlerId = bridge.transformCallback((message) => {
    // The core sends {event, id, payload}; tolerate a bare payload too.
    const payload =
      typeof message === 'object' && message !== null && 'payload' in message
        ? (message as { payload: unknown }).payload
        : message;
    handler(payload);
  });
  const eventId = await bridge.invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: handlerId });
  return () => {
    void bridge.invoke('plugin:event|unlisten', { event, eventId }).catch(() => undefined);
  };
}
