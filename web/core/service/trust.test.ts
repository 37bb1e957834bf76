import { getServiceOrigin } from './address';
import { getAvailableOpenAIModels } from './providerModels';
import { runOrchestrationStream } from './stream';
import { checkService, fetchService, FOREIGN_SERVICE_MESSAGE, forgetServiceProof } from './trust';
import {
  hangingFetch,
  inShellWithSecret,
  json,
  proofFor,
  rejection,
  SERVICE_START,
  serviceHolding,
  SHELL_SECRET,
  stubFetch,
} from './testing';
import type { RunRequest } from './types';

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  fetchMock = stubFetch();
  inShellWithSecret();
  // Each test starts before any proof, as a page does.
  forgetServiceProof();
});

afterEach(() => {
  delete window.__QUILLASTRO_BRIDGE__;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const nonceOf = (url: string) => /\?nonce=([0-9a-f]{64})$/.exec(url)?.[1];
const calledUrls = () => fetchMock.mock.calls.map(([url]) => url as string);

describe('the challenge', () => {
  it.each<[string, (nonce: string, init?: RequestInit) => Promise<Response>, string]>([
    [
      'the proof for this nonce',
      async (n) => json({ status: 'ok', proof: await proofFor(SHELL_SECRET, n), start: SERVICE_START }),
      'verified',
    ],
    [
      'a proof made with another secret',
      async (n) => json({ status: 'ok', proof: await proofFor('x'.repeat(64), n), start: SERVICE_START }),
      'foreign',
    ],
    [
      'a proof for another nonce',
      async () => json({ status: 'ok', proof: await proofFor(SHELL_SECRET, 'ab'.repeat(32)), start: SERVICE_START }),
      'foreign',
    ],
    [
      'a proof for another start than the one named',
      async (n) =>
        json({ status: 'ok', proof: await proofFor(SHELL_SECRET, n, 'ef'.repeat(16)), start: SERVICE_START }),
      'foreign',
    ],
    ['a proof naming no start', async (n) => json({ status: 'ok', proof: await proofFor(SHELL_SECRET, n) }), 'foreign'],
    ['no proof (a service without a secret)', async () => json({ status: 'ok' }), 'foreign'],
    ['a proof that is not hex', async () => json({ proof: 'Z'.repeat(64) }), 'foreign'],
    ['a page that is not JSON', async () => new Response('<html>hello</html>'), 'foreign'],
    ['a refusal', async () => new Response('', { status: 404 }), 'foreign'],
    ['no answer at all', async () => Promise.reject(new TypeError('Failed to fetch')), 'down'],
    [
      'a program that does not answer the shell origin (no CORS)',
      async (_n, init) =>
        init?.mode === 'no-cors' ? new Response(null, { status: 200 }) : Promise.reject(new TypeError('CORS')),
      'foreign',
    ],
  ])('%s: %s', async (_label, answer, expected) => {
    fetchMock.mockImplementation(async (url: string, init?: RequestInit) => answer(nonceOf(url) ?? '', init));
    expect(await checkService(getServiceOrigin())).toBe(expected);
  });

  it('an answer that came while the page was held is read, not taken for silence', async () => {
    // The answer is ready before the time-out but delivered (a task) after
    // it, once the page's thread is released: a hold of 2.5 s from 20 ms on.
    // The hold counts 200 ms, which leaves 1.8 s of page time for a loaded machine.
    fetchMock.mockImplementation(async (url: string, init: RequestInit) => {
      const answer = await serviceHolding(SHELL_SECRET)(url, init);
      return new Promise((resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        setTimeout(() => resolve(answer), 2200);
      });
    });
    setTimeout(() => {
      const end = performance.now() + 2500;
      while (performance.now() < end);
    }, 20);
    expect(await checkService(getServiceOrigin(), 2000)).toBe('verified');
  });

  it('a service that does not answer in the page time is down', async () => {
    fetchMock.mockImplementation(hangingFetch);
    const started = performance.now();
    expect(await checkService(getServiceOrigin(), 300)).toBe('down');
    expect(performance.now() - started).toBeGreaterThanOrEqual(290);
  });

  it('derives the keys once per secret and follows a new secret', async () => {
    const imports = vi.spyOn(crypto.subtle, 'importKey');
    const [first, second] = ['7a'.repeat(32), '7b'.repeat(32)];
    // page's secret, service's secret, result, the page's derivations for it
    const cases: Array<[string, string, string, number]> = [
      [first, first, 'verified', 1],
      [first, first, 'verified', 0],
      [second, first, 'foreign', 1],
      [second, second, 'verified', 0],
      [first, second, 'foreign', 1],
    ];
    for (const [pageSecret, serviceSecret, expected, derived] of cases) {
      inShellWithSecret(pageSecret);
      fetchMock.mockImplementation(async (url: string) =>
        json({ status: 'ok', proof: await proofFor(serviceSecret, nonceOf(url) ?? ''), start: SERVICE_START }),
      );
      imports.mockClear();
      expect(await checkService(getServiceOrigin())).toBe(expected);
      // proofFor imports keys of its own; only the page's derivations are counted.
      expect(imports.mock.calls.filter((call) => (call[4] as string[]).includes('deriveKey'))).toHaveLength(derived);
    }
  });

  it('a proof made with the secret itself is not the service', async () => {
    // Once the proof key and the bearer token were the same: the proof key is now derived.
    fetchMock.mockImplementation(async (url: string) => {
      const key = await crypto.subtle.importKey(
        'raw',
        new TextEncoder().encode(SHELL_SECRET),
        { name: 'HMAC', hash: 'SHA-256' },
        false,
        ['sign'],
      );
      const mac = await crypto.subtle.sign('HMAC', key, new TextEncoder().encode(nonceOf(url)));
      return json({
        status: 'ok',
        proof: Array.from(new Uint8Array(mac), (b) => b.toString(16).padStart(2, '0')).join(''),
      });
    });
    expect(await checkService(getServiceOrigin())).toBe('foreign');
  });

  it('draws a fresh nonce each time and never sends the secret with it', async () => {
    fetchMock.mockImplementation(serviceHolding(SHELL_SECRET));
    await checkService(getServiceOrigin());
    await checkService(getServiceOrigin());
    const [a, b] = calledUrls().map(nonceOf);
    expect(a).toBeTruthy();
    expect(a).not.toBe(b);
    for (const [url, init] of fetchMock.mock.calls) {
      expect(url).not.toContain(SHELL_SECRET);
      expect(JSON.stringify(init ?? {})).not.toContain(SHELL_SECRET);
    }
  });

  it('outside the shell, with no secret, any answer is the service and no challenge is sent', async () => {
    delete window.__QUILLASTRO_BRIDGE__;
    fetchMock.mockResolvedValue(json({ status: 'ok' }));
    expect(await checkService(getServiceOrigin())).toBe('open');
    expect(calledUrls()).toEqual(['http://127.0.0.1:8000/health']);
  });
});

describe('requests that carry a key', () => {
  const models = (url: string) =>
    url.endsWith('/llm_router/models/openai') ? json({ models: ['gpt-4o'] }) : json({ detail: 'unexpected' }, 500);
  const isChallenge = (url: string) => Boolean(nonceOf(url));
  const sentKeys = () =>
    fetchMock.mock.calls.filter(([url]) => !isChallenge(url)).map(([, init]) => JSON.parse(init.body).api_key);

  it('go out after one proof, each with a credential of its own and never the secret', async () => {
    fetchMock.mockImplementation(serviceHolding(SHELL_SECRET, async (url) => models(url)));
    await expect(getAvailableOpenAIModels('sk-1')).resolves.toEqual(['gpt-4o']);
    await expect(getAvailableOpenAIModels('sk-1')).resolves.toEqual(['gpt-4o']);
    expect(calledUrls().map((u) => (isChallenge(u) ? 'challenge' : 'request'))).toEqual([
      'challenge',
      'request',
      'request',
    ]);
    const [first, second] = fetchMock.mock.calls.slice(1).map(([, init]) => init.headers.Authorization);
    expect(first).toMatch(/^Quillastro \d+\.[0-9a-f]{64}\.[0-9a-f]{64}$/);
    expect(second).not.toBe(first);
    expect(JSON.stringify(fetchMock.mock.calls)).not.toContain(SHELL_SECRET);
  });

  it('a credential is bound to its request: the service refuses it for another', async () => {
    const service = serviceHolding(SHELL_SECRET, async (url) => models(url));
    fetchMock.mockImplementation(service);
    await getAvailableOpenAIModels('sk-1');
    const [url, init] = fetchMock.mock.calls[1];
    const refused = async (changed: Partial<{ url: string; method: string; body: string }>) =>
      (await service(changed.url ?? url, { ...init, ...changed })).status;
    expect(await refused({})).toBe(200);
    expect(await refused({ body: init.body.replace('sk-1', 'sk-9') })).toBe(401);
    expect(await refused({ url: url.replace('openai', 'mistral') })).toBe(401);
    expect(await refused({ method: 'DELETE' })).toBe(401);
  });

  it.each<[string, string | Uint8Array<ArrayBuffer>]>([
    ['text', '{"a":"é"}'],
    ['its UTF-8 bytes', new TextEncoder().encode('{"a":"é"}')],
  ])('the page and the service compute the same credential for a body sent as %s', async (_kind, body) => {
    // The same case is checked against the service (backend/tests/test_service_secret.py).
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    vi.spyOn(crypto, 'getRandomValues').mockImplementation((array) => {
      new Uint8Array(array.buffer, array.byteOffset, array.byteLength).fill(0xab);
      return array;
    });
    fetchMock.mockImplementation(serviceHolding(SHELL_SECRET));
    await fetchService(getServiceOrigin(), {
      method: 'POST',
      url: 'http://127.0.0.1:8000/api/x?y=1',
      body,
    });
    expect(fetchMock.mock.calls[1][1].headers.Authorization).toBe(
      `Quillastro 1700000000000.${'ab'.repeat(32)}.b6c7be3c6d735dfc03e9615f6adf7f34fa4ec4c1a4d03a208644a5d94aa3c7b3`,
    );
  });

  it.each<[string, () => Promise<Response>]>([
    ['no answer', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['a refused credential', async () => json({ detail: 'refused' }, 401)],
  ])('after %s, the next request proves the service first', async (_label, failure) => {
    const service = serviceHolding(SHELL_SECRET, async (url) => models(url));
    fetchMock.mockImplementation(service);
    await getAvailableOpenAIModels('sk-1');
    fetchMock.mockImplementationOnce(failure);
    await rejection(getAvailableOpenAIModels('sk-2'));
    await getAvailableOpenAIModels('sk-3');
    expect(calledUrls().map((u) => (isChallenge(u) ? 'challenge' : 'request'))).toEqual([
      'challenge',
      'request',
      'request',
      'challenge',
      'request',
    ]);
  });

  it('after the service started again, a refused request is signed for the new start and sent once more', async () => {
    let start = SERVICE_START;
    fetchMock.mockImplementation(
      serviceHolding(
        SHELL_SECRET,
        async (url) => models(url),
        () => start,
      ),
    );
    await getAvailableOpenAIModels('sk-1');
    start = 'ef'.repeat(16); // relaunched with the same secret, between two health probes
    await expect(getAvailableOpenAIModels('sk-2')).resolves.toEqual(['gpt-4o']);
    expect(calledUrls().map((u) => (isChallenge(u) ? 'challenge' : 'request'))).toEqual([
      'challenge',
      'request',
      'request', // refused: signed for the earlier start
      'challenge',
      'request',
    ]);
    expect(sentKeys()).toEqual(['sk-1', 'sk-2', 'sk-2']);
  });

  it('a request refused by the same start is not sent again', async () => {
    fetchMock.mockImplementation(serviceHolding(SHELL_SECRET, async (url) => models(url)));
    await getAvailableOpenAIModels('sk-1');
    fetchMock.mockImplementationOnce(async () => json({ detail: 'refused' }, 401));
    const error = await rejection(getAvailableOpenAIModels('sk-2'));
    expect(error.params?.status ?? error.status).toBe(401);
    expect(sentKeys()).toEqual(['sk-1', 'sk-2']);
  });

  it('never reach a listener a health probe found on the port instead, and reach the service once it is back', async () => {
    let holder: string | null = SHELL_SECRET;
    fetchMock.mockImplementation(async (url: string, init: RequestInit) =>
      serviceHolding(holder, async (u) => models(u))(url, init),
    );
    await getAvailableOpenAIModels('sk-1');
    holder = null; // the service crashed and another program took the port
    expect(await checkService(getServiceOrigin())).toBe('foreign'); // the page's health polling
    const error = await rejection(getAvailableOpenAIModels('sk-2'));
    expect(error.rawMessage ?? error.message).toBe(FOREIGN_SERVICE_MESSAGE);
    holder = SHELL_SECRET; // relaunched
    await expect(getAvailableOpenAIModels('sk-3')).resolves.toEqual(['gpt-4o']);
    expect(sentKeys()).toEqual(['sk-1', 'sk-3']);
  });

  it('a turn is never posted to another program', async () => {
    fetchMock.mockImplementation(serviceHolding(null, async () => json({ detail: 'should not be called' }, 500)));
    const onError = vi.fn();
    await runOrchestrationStream(
      { api_keys: { openai: 'sk-1' } } as unknown as RunRequest,
      () => {},
      () => {},
      onError,
    );
    expect(onError).toHaveBeenCalledTimes(1);
    expect(calledUrls().every((url) => nonceOf(url))).toBe(true);
  });
});
