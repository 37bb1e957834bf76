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

const encoder = new TextEncoder();
const toHex = (bytes: ArrayBuffer) =>
  Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');

async function hmac(key: BufferSource, data: BufferSource): Promise<ArrayBuffer> {
  const imported = await crypto.subtle.importKey('raw', key, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  return crypto.subtle.sign('HMAC', imported, data);
}

/** A key derived from the secret as the service derives it: HKDF-SHA256, empty salt, one block. */
async function derived(secret: string, label: string): Promise<ArrayBuffer> {
  const pseudoRandom = await hmac(new Uint8Array(32), encoder.encode(secret));
  return hmac(pseudoRandom, new Uint8Array([...encoder.encode(label), 1]));
}

/** The start of the service that the helpers below stand for, unless a test gives another. */
export const SERVICE_START = 'cd'.repeat(16);

/** What a service holding `secret`, in its start `start`, answers to a challenge for `nonce`. */
export async function proofFor(secret: string, nonce: string, start = SERVICE_START): Promise<string> {
  return toHex(await hmac(await derived(secret, 'quillastro service proof'), encoder.encode(`${nonce}\n${start}`)));
}

/** The credential's MAC that a service holding `secret` expects for a request. */
export async function credentialMac(
  secret: string,
  method: string,
  target: string,
  time: string,
  nonce: string,
  body: string,
  start = SERVICE_START,
): Promise<string> {
  const digest = toHex(await crypto.subtle.digest('SHA-256', encoder.encode(body)));
  const signed = [method, target, time, nonce, digest, start].join('\n');
  return toHex(await hmac(await derived(secret, 'quillastro request credential'), encoder.encode(signed)));
}

/** Whether `init` carries a credential for this very request, made with `secret` for the service's start `start`. */
export async function carriesCredential(
  secret: string,
  url: string,
  init: RequestInit,
  start = SERVICE_START,
): Promise<boolean> {
  const header = (init.headers as Record<string, string> | undefined)?.Authorization ?? '';
  const match = /^Quillastro (\d+)\.([0-9a-f]{64})\.([0-9a-f]{64})$/.exec(header);
  if (!match) return false;
  const { pathname, search } = new URL(url, 'http://127.0.0.1:8000');
  const body = typeof init.body === 'string' ? init.body : '';
  return (
    match[3] === (await credentialMac(secret, init.method ?? 'GET', pathname + search, match[1], match[2], body, start))
  );
}

/**
 * A fetch that answers as a service holding `secret` would (null: one
 * without a secret, which proves nothing and refuses nothing): the health
 * challenge with its proof and its start (`start()`, read at each call, so a
 * test can restart it), a request without a credential for it with 401;
 * every other call goes to `other`.
 */
export function serviceHolding(
  secret: string | null,
  other: (url: string, init: RequestInit) => Promise<Response> = async () => json({ status: 'ok' }),
  start: () => string = () => SERVICE_START,
) {
  return async (url: string, init: RequestInit = {}): Promise<Response> => {
    const challenge = /\/health\?nonce=([0-9a-f]+)$/.exec(url);
    if (challenge) {
      return json(
        secret
          ? { status: 'ok', proof: await proofFor(secret, challenge[1], start()), start: start() }
          : { status: 'ok' },
      );
    }
    if (secret && !(await carriesCredential(secret, url, init, start()))) {
      return json({ detail: 'Requête refusée : secret du service absent ou invalide.' }, 401);
    }
    return other(url, init);
  };
}
