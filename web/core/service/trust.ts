// Trust in whatever answers on the service's port. In the desktop shell the
// bridge hands the page the secret that the core gave the service it
// launched; before anything carrying the secret, a key or a session leaves
// the page, the service must prove it holds that secret by answering a fresh
// challenge: HMAC-SHA256 keyed with the secret's text over a page-chosen nonce.
// A listener that cannot (another program on port 8000) receives nothing.
import { getShellBridge, isDesktopShell } from '@core/native';

/** What answers on the service's port. */
export type ServiceCheck = 'verified' | 'open' | 'foreign' | 'down';

export const FOREIGN_SERVICE_MESSAGE =
  "Un autre programme utilise le port 8000 : ce n'est pas le serveur local Quillastro, rien ne lui a été envoyé.";

export class ForeignServiceError extends Error {
  constructor() {
    super(FOREIGN_SERVICE_MESSAGE);
    this.name = 'ForeignServiceError';
  }
}

/** Thrown instead of sending when nothing answered the challenge. */
export class ServiceUnverifiedError extends Error {
  constructor() {
    super('Failed to fetch: the local service did not answer its challenge');
    this.name = 'ServiceUnverifiedError';
  }
}

/** The run's secret from the shell's bridge; null outside the shell. */
export function getServiceSecret(): string | null {
  const secret = getShellBridge()?.serviceSecret?.();
  return typeof secret === 'string' && secret ? secret : null;
}

function randomNonce(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(32));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function hexBytes(text: string): Uint8Array<ArrayBuffer> | null {
  if (!/^[0-9a-f]{64}$/.test(text)) return null;
  return Uint8Array.from(text.match(/../g)!, (pair) => parseInt(pair, 16));
}

// Every request checks the service, so the run's HMAC key is imported once, not
// per request: each crypto call costs a trip through the engine's work queue.
let importedKey: { secret: string; key: Promise<CryptoKey> } | null = null;

function verifyKey(secret: string): Promise<CryptoKey> {
  if (importedKey?.secret !== secret) {
    const key = crypto.subtle.importKey(
      'raw',
      new TextEncoder().encode(secret),
      { name: 'HMAC', hash: 'SHA-256' },
      false,
      ['verify'],
    );
    importedKey = { secret, key };
    key.catch(() => {
      if (importedKey?.key === key) importedKey = null;
    });
  }
  return importedKey.key;
}

async function provesSecret(secret: string, nonce: string, proof: unknown): Promise<boolean> {
  const mac = typeof proof === 'string' ? hexBytes(proof) : null;
  if (!mac) return false;
  const key = await verifyKey(secret);
  // verify compares in constant time.
  return crypto.subtle.verify('HMAC', key, mac, new TextEncoder().encode(nonce));
}

/**
 * Probes the health route at `origin`. Outside the shell, with no secret, any 2xx answer
 * is "open" (a service started by hand runs without one). Otherwise only an
 * answer proving the secret for a fresh nonce is "verified"; any other answer
 * is "foreign". The challenge itself never carries the secret.
 */
export async function checkService(origin: string, timeoutMs = 2000): Promise<ServiceCheck> {
  const secret = getServiceSecret();
  const mustVerify = secret !== null || isDesktopShell();
  const nonce = mustVerify ? randomNonce() : null;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const query = nonce ? `?nonce=${nonce}` : '';
    const response = await fetch(`${origin}/health${query}`, {
      method: 'GET',
      cache: 'no-store',
      signal: controller.signal,
    });
    if (!mustVerify) return response.status >= 200 && response.status < 300 ? 'open' : 'down';
    let proof: unknown;
    try {
      proof = ((await response.json()) as { proof?: unknown } | null)?.proof;
    } catch {
      proof = undefined;
    }
    return secret !== null && nonce !== null && (await provesSecret(secret, nonce, proof)) ? 'verified' : 'foreign';
  } catch {
    return 'down';
  } finally {
    clearTimeout(timer);
  }
}

export function isServiceUsable(check: ServiceCheck): boolean {
  return check === 'verified' || check === 'open';
}

/**
 * The headers that let a request through to the service: verifies the
 * service first, every time, so a listener that replaced it since the last
 * request (during a restart) never sees the secret, a key or a session.
 * Rejects with `ForeignServiceError`, or `ServiceUnverifiedError` when
 * nothing answered; outside the shell without a secret, no check and no header.
 */
export async function trustedServiceHeaders(origin: string, timeoutMs?: number): Promise<Record<string, string>> {
  const secret = getServiceSecret();
  if (secret === null && !isDesktopShell()) return {};
  const check = await checkService(origin, timeoutMs);
  if (check === 'verified' && secret !== null) return { Authorization: `Bearer ${secret}` };
  throw check === 'down' ? new ServiceUnverifiedError() : new ForeignServiceError();
}
