import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearApiKey, loadApiKey, loadApiKeys, saveApiKey } from './keyStorage';

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

/** A fake credential store behind the shell bridge; `refuse` makes a command answer an error. */
function installBridge(refuse: Set<string> = new Set()) {
  const vault = new Map<string, string>();
  const invoke = vi.fn<Invoke>(async (command, args = {}) => {
    if (refuse.has(command)) throw 'Erreur de stockage';
    const provider = String(args.provider);
    if (command === 'api_key_save') vault.set(provider, String(args.key));
    if (command === 'api_key_clear') vault.delete(provider);
    if (command === 'api_key_load') return vault.get(provider) ?? null;
    return null;
  });
  window.__QUILLASTRO_BRIDGE__ = { invoke };
  return { vault, invoke };
}

const legacy = (p: string) => localStorage.getItem(`quillastro-apikey-${p}`);

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete window.__QUILLASTRO_BRIDGE__;
});

describe('in the desktop shell', () => {
  it('moves a legacy copy into the credential store on load', async () => {
    const { vault } = installBridge();
    localStorage.setItem('quillastro-apikey-openai', '  sk-legacy  ');
    expect(await loadApiKey('openai')).toBe('sk-legacy');
    expect(vault.get('openai')).toBe('sk-legacy');
    expect(legacy('openai')).toBeNull();
    expect(await loadApiKey('openai')).toBe('sk-legacy');
  });

  it('keeps the legacy copy when the credential store refuses it', async () => {
    installBridge(new Set(['api_key_save']));
    localStorage.setItem('quillastro-apikey-openai', 'sk-legacy');
    expect(await loadApiKey('openai')).toBe('sk-legacy');
    expect(legacy('openai')).toBe('sk-legacy');
  });

  it('a refused save reports failure and does not delete the legacy copy', async () => {
    installBridge(new Set(['api_key_save']));
    localStorage.setItem('quillastro-apikey-mistral', 'old-key');
    expect(await saveApiKey('mistral', 'new-key')).toBe('failed');
    expect(legacy('mistral')).toBe('old-key');
  });

  it('a stored save removes the legacy copy', async () => {
    const { vault } = installBridge();
    localStorage.setItem('quillastro-apikey-mistral', 'old-key');
    expect(await saveApiKey('mistral', ' new-key ')).toBe('stored');
    expect(vault.get('mistral')).toBe(' new-key ');
    expect(legacy('mistral')).toBeNull();
  });

  it('blank stored keys load as none; clear removes both places', async () => {
    const { vault } = installBridge();
    vault.set('google', '   ');
    vault.set('xai', 'xai-1');
    localStorage.setItem('quillastro-apikey-xai', 'xai-old');
    expect(await loadApiKeys(['google', 'xai', 'qwen'])).toEqual({ xai: 'xai-1' });
    await clearApiKey('xai');
    expect(vault.has('xai')).toBe(false);
    expect(legacy('xai')).toBeNull();
  });

  it('fails when the bridge itself is gone', async () => {
    installBridge();
    delete window.__QUILLASTRO_BRIDGE__;
    // The shell host name without a bridge: commands cannot be reached.
    const location = vi
      .spyOn(window, 'location', 'get')
      .mockReturnValue({ hostname: 'quillastro.localhost' } as Location);
    await expect(saveApiKey('openai', 'k')).rejects.toThrow(/bridge/);
    location.mockRestore();
  });
});

describe('outside the desktop shell', () => {
  it('only reads legacy copies and keeps them', async () => {
    localStorage.setItem('quillastro-apikey-qwen', ' sk-q ');
    expect(await loadApiKey('qwen')).toBe('sk-q');
    expect(legacy('qwen')).toBe(' sk-q ');
    expect(await saveApiKey('qwen', 'sk-new')).toBe('memory-only');
    expect(legacy('qwen')).toBeNull();
    expect(Object.keys(localStorage)).toEqual([]);
  });
});
