// Test helpers for the service calls: a stubbed fetch, its replies, and a caught rejection.
import { vi } from 'vitest';

export const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

/** A fetch that never answers and rejects like the platform when its signal aborts. */
export const hangingFetch = (_url: string, init: RequestInit) =>
  new Promise<Response>((_resolve, reject) => {
    init.signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
  });

/** Stubs the global fetch and quiets the console; undone by `vi.unstubAllGlobals` and `vi.restoreAllMocks`. */
export function stubFetch(): ReturnType<typeof vi.fn> {
  const fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
  for (const method of ['log', 'warn', 'error'] as const) vi.spyOn(console, method).mockImplementation(() => {});
  return fetchMock;
}

// The tests read the caught error's fields freely, whatever its type.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export async function rejection(promise: Promise<unknown>): Promise<any> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error('expected a rejection');
}

export const SHELL_SECRET = '5e'.repeat(32);

/** Puts the page in the desktop shell, whose bridge hands out the run's secret. */
export function inShellWithSecret(secret = SHELL_SECRET): void {
  window.__QUILLASTRO_BRIDGE__ = { invoke: vi.fn(), serviceSecret: () => secret };
}

/** What a service holding `secret` answers to a challenge for `nonce`. */
export async function proofFor(secret: string, nonce: string): Promise<string> {
  const encoder = new TextEncoder();
  const key = await crypto.subtle.importKey('raw', encoder.encode(secret), { name: 'HMAC', hash: 'SHA-256' }, false, [
    'sign',
  ]);
  const mac = new Uint8Array(await crypto.subtle.sign('HMAC', key, encoder.encode(nonce)));
  return Array.from(mac, (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * A fetch that answers the health challenge as a service holding `secret`
 * would (null: one without a secret, which proves nothing) and hands every
 * other call to `other`.
 */
export function serviceHolding(
  secret: string | null,
  other: (url: string, init: RequestInit) => Promise<Response> = async () => json({ status: 'ok' }),
) {
  return async (url: string, init: RequestInit): Promise<Response> => {
    const challenge = /\/health\?nonce=([0-9a-f]+)$/.exec(url);
    if (!challenge) return other(url, init);
    return json(secret ? { status: 'ok', proof: await proofFor(secret, challenge[1]) } : { status: 'ok' });
  };
}
