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

  it('asks the credential store once for a provider it holds no key for, until a key is saved, cleared or all are read', async () => {
    const { invoke, vault } = installBridge(new Set());
    const loads = () => invoke.mock.calls.filter(([c, a]) => c === 'api_key_load' && a?.provider === 'cohere').length;
    expect(await loadApiKey('cohere')).toBeNull();
    expect(await loadApiKey('cohere')).toBeNull();
    expect(loads()).toBe(1);
    localStorage.setItem('quillastro-apikey-cohere', 'co-legacy');
    expect(await loadApiKey('cohere')).toBe('co-legacy'); // a copy of an earlier version is still found
    expect(await loadApiKey('cohere')).toBe('co-legacy'); // and asked from the store that took it
    expect(loads()).toBe(2);
    await saveApiKey('cohere', 'co-1');
    expect(await loadApiKey('cohere')).toBe('co-1');
    await clearApiKey('cohere');
    expect(await loadApiKey('cohere')).toBeNull();
    expect(loads()).toBe(4);
    vault.set('cohere', 'co-2'); // put there by another hand: found when all keys are read, at start
    expect(await loadApiKey('cohere')).toBeNull();
    expect(await loadApiKeys(['cohere'])).toEqual({ cohere: 'co-2' });
    expect(await loadApiKey('cohere')).toBe('co-2');
  });

  it('asks again after an error answer of the credential store', async () => {
    const { invoke } = installBridge(new Set(['api_key_load']));
    await loadApiKey('ai21');
    await loadApiKey('ai21');
    expect(invoke.mock.calls.filter(([c]) => c === 'api_key_load')).toHaveLength(2);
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
