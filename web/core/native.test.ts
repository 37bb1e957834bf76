import {
  getBackendLogPaths,
  invokeNative,
  isDesktopShell,
  listenNativeEvent,
  normalizeBackendLogPaths,
  openExternalUrl,
} from './native';

function installBridge(invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>) {
  const callbacks = new Map<number, (payload: unknown) => void>();
  let next = 1;
  window.__QUILLASTRO_BRIDGE__ = {
    invoke: vi.fn(invoke),
    transformCallback: (cb) => {
      callbacks.set(next, cb);
      return next++;
    },
  };
  return { callbacks, bridge: window.__QUILLASTRO_BRIDGE__ };
}

afterEach(() => {
  delete window.__QUILLASTRO_BRIDGE__;
  vi.restoreAllMocks();
});

describe('outside the desktop shell', () => {
  test('no shell, commands fail, log paths are null, links open a new window without opener', async () => {
    expect(isDesktopShell()).toBe(false);
    await expect(invokeNative('api_key_load', { provider: 'openai' })).rejects.toThrow(/bridge unavailable/);
    expect(await getBackendLogPaths()).toBeNull();
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternalUrl('https://example.org/docs');
    expect(open).toHaveBeenCalledWith('https://example.org/docs', '_blank', 'noopener,noreferrer');
    await openExternalUrl('');
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe('inside the desktop shell', () => {
  test('commands travel over the bridge with their answer or error', async () => {
    const { bridge } = installBridge(async (cmd) => {
      if (cmd === 'api_key_load') return 'sk-x';
      throw 'Command nope not found';
    });
    expect(isDesktopShell()).toBe(true);
    await expect(invokeNative('api_key_load', { provider: 'openai' })).resolves.toBe('sk-x');
    expect(bridge?.invoke).toHaveBeenCalledWith('api_key_load', { provider: 'openai' });
    await expect(invokeNative('nope')).rejects.toBe('Command nope not found');
  });

  test('the opener is used first; a refused address falls back to a browser window', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    installBridge(async (_cmd, args) => {
      if (String(args?.url).startsWith('file:')) throw 'Not allowed to open url file:///etc';
      return null;
    });
    await openExternalUrl('https://example.org');
    expect(open).not.toHaveBeenCalled();
    await expect(openExternalUrl('file:///etc')).resolves.toBeUndefined();
    expect(open).toHaveBeenCalledWith('file:///etc', '_blank', 'noopener,noreferrer');
  });

  test('log paths accept either spelling and turn non-texts into null; a failure gives null', async () => {
    installBridge(async () => ({
      log_dir: '/l',
      backendPythonLog: '/l/b.log',
      stderr_status_log: 7,
      startupLog: '/l/s.log',
      error: null,
    }));
    expect(await getBackendLogPaths()).toEqual({
      logDir: '/l',
      backendPythonLog: '/l/b.log',
      stderrStatusLog: null,
      startupLog: '/l/s.log',
      error: null,
    });
    expect(normalizeBackendLogPaths('nope')).toBeNull();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    installBridge(async () => {
      throw 'boom';
    });
    expect(await getBackendLogPaths()).toBeNull();
  });

  test('events are delivered to the listener and unlisten is sent', async () => {
    const { callbacks, bridge } = installBridge(async (cmd) => (cmd === 'plugin:event|listen' ? 42 : null));
    const seen: unknown[] = [];
    const unlisten = await listenNativeEvent('app-close-requested', (p) => seen.push(p));
    const [, handler] = [...callbacks.entries()][0];
    handler({ event: 'app-close-requested', id: 42, payload: null });
    expect(seen).toEqual([null]);
    unlisten();
    expect(bridge?.invoke).toHaveBeenLastCalledWith('plugin:event|unlisten', {
      event: 'app-close-requested',
      eventId: 42,
    });
  });
});
