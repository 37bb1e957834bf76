// Trust in whatever answers on the service's port. In the desktop shell the
// bridge hands the page the secret that the core gave the service it
// launched. Two keys are derived from it (HKDF-SHA256), so that what one use
// gives away never serves the other:
// - the proof key: the service proves it holds the secret by answering a
//   page-chosen nonce with the HMAC of that nonce and of its start (a value
//   drawn afresh each time the service starts). Before anything carrying a
//   key or a session leaves the page, the service must have proved itself
//   since its start, and again after any failure (no answer, a refused
//   credential, a health probe that failed). A listener that cannot (another
//   program on port 8000) receives nothing.
// - the request key: every request carries its own credential, the HMAC of
//   its method, path, body digest, time, a fresh nonce and the proved start.
//   The service refuses it for any other request, after its time window, a
//   second time, and in any later start, so a captured credential is
//   worthless; the secret itself never leaves the page.
import { getShellBridge, isDesktopShell } from '@core/native';
import { abortAfterPageTime } from './pageTime';

/** What answers on the service's port. */
export type ServiceCheck = 'verified' | 'open' | 'foreign' | 'down';

export const FOREIGN_SERVICE_MESSAGE =
  "Un autre programme utilise le port 8000 : ce n'est pas le serveur local Quillastro, rien ne lui a été envoyé.";

/** The scheme of the per-request credential in the Authorization header. */
export const CREDENTIAL_SCHEME = 'Quillastro';
const PROOF_LABEL = 'quillastro service proof';
const REQUEST_LABEL = 'quillastro request credential';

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

const encoder = new TextEncoder();

function hex(bytes: ArrayBuffer | Uint8Array): string {
  return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
}

function randomNonce(): string {
  return hex(crypto.getRandomValues(new Uint8Array(32)));
}

const START_PATTERN = /^[0-9a-f]{32}$/;

function hexBytes(text: string): Uint8Array<ArrayBuffer> | null {
  if (!/^[0-9a-f]{64}$/.test(text)) return null;
  return Uint8Array.from(text.match(/../g)!, (pair) => parseInt(pair, 16));
}

interface RunKeys {
  secret: string;
  proof: Promise<CryptoKey>;
  request: Promise<CryptoKey>;
}

// Derived once per secret, not per request: each crypto call costs a trip
// through the engine's work queue.
let runKeys: RunKeys | null = null;

function keysFor(secret: string): RunKeys {
  if (runKeys?.secret !== secret) {
    const base = crypto.subtle.importKey('raw', encoder.encode(secret), 'HKDF', false, ['deriveKey']);
    const derive = (label: string, usage: KeyUsage) =>
      base.then((key) =>
        crypto.subtle.deriveKey(
          { name: 'HKDF', hash: 'SHA-256', salt: new Uint8Array(), info: encoder.encode(label) },
          key,
          { name: 'HMAC', hash: 'SHA-256', length: 256 },
          false,
          [usage],
        ),
      );
    const keys: RunKeys = { secret, proof: derive(PROOF_LABEL, 'verify'), request: derive(REQUEST_LABEL, 'sign') };
    runKeys = keys;
    Promise.all([keys.proof, keys.request]).catch(() => {
      if (runKeys === keys) runKeys = null;
    });
  }
  return runKeys;
}

/** The service's start when `answer` proves the secret for `nonce`, else null. */
async function provenStart(secret: string, nonce: string, answer: { proof?: unknown; start?: unknown } | null) {
  const mac = typeof answer?.proof === 'string' ? hexBytes(answer.proof) : null;
  const start = answer?.start;
  if (!mac || typeof start !== 'string' || !START_PATTERN.test(start)) return null;
  // verify compares in constant time.
  const proved = await crypto.subtle.verify(
    'HMAC',
    await keysFor(secret).proof,
    mac,
    encoder.encode(`${nonce}\n${start}`),
  );
  return proved ? start : null;
}

// The secret and the start of the service that has proved itself since the
// last failure; null until a proof, and again after any failure.
let proven: { secret: string; start: string } | null = null;

/** Makes the next request prove the service again: called after any failure to reach it. */
export function forgetServiceProof(): void {
  proven = null;
}

/**
 * Probes the health route at `origin`. Outside the shell, with no secret, any 2xx answer
 * is "open" (a service started by hand runs without one). Otherwise only an
 * answer proving the secret for a fresh nonce is "verified", and lets the
 * requests that follow go out without a proof of their own; any other answer,
 * one the page may not read included, is "foreign", and no answer "down". The
 * challenge itself never carries the secret.
 */
export async function checkService(origin: string, timeoutMs = 2000): Promise<ServiceCheck> {
  const secret = getServiceSecret();
  const mustVerify = secret !== null || isDesktopShell();
  const nonce = mustVerify ? randomNonce() : null;
  const controller = new AbortController();
  const cancelTimeout = abortAfterPageTime(controller, timeoutMs);
  let check: ServiceCheck;
  let start: string | null = null;
  try {
    const query = nonce ? `?nonce=${nonce}` : '';
    const response = await fetch(`${origin}/health${query}`, {
      method: 'GET',
      cache: 'no-store',
      signal: controller.signal,
    });
    if (!mustVerify) return response.status >= 200 && response.status < 300 ? 'open' : 'down';
    let answer: { proof?: unknown; start?: unknown } | null;
    try {
      answer = (await response.json()) as { proof?: unknown; start?: unknown } | null;
    } catch {
      answer = null;
    }
    if (secret !== null && nonce !== null) start = await provenStart(secret, nonce, answer);
    check = start !== null ? 'verified' : 'foreign';
  } catch {
    // Nothing the page may read: nothing listens, or a program that does not
    // answer the shell's origin, which an opaque answer tells apart.
    const opaque = mustVerify && !controller.signal.aborted && (await answersOpaquely(origin, controller.signal));
    check = opaque ? 'foreign' : 'down';
  } finally {
    cancelTimeout();
  }
  proven = check === 'verified' && secret !== null && start !== null ? { secret, start } : null;
  return check;
}

async function answersOpaquely(origin: string, signal: AbortSignal): Promise<boolean> {
  try {
    await fetch(`${origin}/health`, { method: 'GET', mode: 'no-cors', cache: 'no-store', signal });
    return true;
  } catch {
    return false;
  }
}

export function isServiceUsable(check: ServiceCheck): boolean {
  return check === 'verified' || check === 'open';
}

// One proof at a time: requests that start together wait for the same one.
let pendingProof: Promise<ServiceCheck> | null = null;

async function proveService(origin: string, timeoutMs?: number): Promise<ServiceCheck> {
  if (!pendingProof) {
    pendingProof = checkService(origin, timeoutMs).finally(() => {
      pendingProof = null;
    });
  }
  return pendingProof;
}

/** The request's target as the service reads it: path and query. */
function requestTarget(url: string): string {
  const parsed = new URL(url, globalThis.location?.href);
  return parsed.pathname + parsed.search;
}

async function credential(
  secret: string,
  start: string,
  method: string,
  url: string,
  body: string | Uint8Array<ArrayBuffer>,
  bodyDigest?: ArrayBuffer,
): Promise<string> {
  const [key, digest] = await Promise.all([
    keysFor(secret).request,
    bodyDigest ?? crypto.subtle.digest('SHA-256', typeof body === 'string' ? encoder.encode(body) : body),
  ]);
  const time = String(Date.now());
  const nonce = randomNonce();
  const signed = [method.toUpperCase(), requestTarget(url), time, nonce, hex(digest), start].join('\n');
  const mac = await crypto.subtle.sign('HMAC', key, encoder.encode(signed));
  return `${CREDENTIAL_SCHEME} ${time}.${nonce}.${hex(mac)}`;
}

export interface ServiceRequest {
  method: 'GET' | 'POST' | 'DELETE';
  /** absolute, under the service's origin */
  url: string;
  /** the body exactly as it is sent: text, or its bytes */
  body?: string | Uint8Array<ArrayBuffer>;
  /** the SHA-256 of the body's bytes, when it was computed already (a long body's, off the page's thread) */
  bodyDigest?: ArrayBuffer;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

/**
 * Sends one request to the service. In the shell the service must have proved
 * the run's secret since its start or the last failure (a proof is made here
 * when it has not: `proofTimeoutMs`), and the request carries a credential bound
 * to it and to that start. Rejects with `ForeignServiceError` or
 * `ServiceUnverifiedError` without sending anything when the proof fails. Any
 * failure to reach the service, or a refused credential, makes the next request
 * prove it again. A credential refused because the service started again since
 * its proof (the new proof names another start) is made again and sent once
 * more: the refusal came before anything ran. Outside the shell without a
 * secret, no proof and no credential.
 */
export async function fetchService(
  origin: string,
  { method, url, body, bodyDigest, headers = {}, signal }: ServiceRequest,
  proofTimeoutMs?: number,
): Promise<Response> {
  const secret = getServiceSecret();
  const send = (extra: Record<string, string>) => {
    const all = { ...extra, ...headers };
    return fetch(url, { method, headers: Object.keys(all).length ? all : undefined, body, signal });
  };
  if (secret === null && !isDesktopShell()) return send({});
  const signedSend = async (start: string, key: string) => {
    let response: Response;
    try {
      response = await send({ Authorization: await credential(key, start, method, url, body ?? '', bodyDigest) });
    } catch (error) {
      forgetServiceProof();
      throw error;
    }
    if (response.status === 401) forgetServiceProof();
    return response;
  };
  let sentFor = secret !== null && proven?.secret === secret ? proven : null;
  if (!sentFor) {
    const check = await proveService(origin, proofTimeoutMs);
    sentFor = secret !== null && proven?.secret === secret ? proven : null;
    if (check !== 'verified' || !sentFor)
      throw check === 'down' ? new ServiceUnverifiedError() : new ForeignServiceError();
  }
  const response = await signedSend(sentFor.start, sentFor.secret);
  if (response.status !== 401) return response;
  // Refused: if the service started again since its proof, what it refused never ran.
  const check = await proveService(origin, proofTimeoutMs).catch((): ServiceCheck => 'down');
  const now = proven;
  if (check !== 'verified' || now?.secret !== secret || now.start === sentFor.start) return response;
  return signedSend(now.start, now.secret);
}
