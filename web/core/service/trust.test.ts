import { getServiceOrigin } from './address';
import { getAvailableOpenAIModels } from './providerModels';
import { runOrchestrationStream } from './stream';
import { checkService, FOREIGN_SERVICE_MESSAGE } from './trust';
import { inShellWithSecret, json, proofFor, rejection, serviceHolding, SHELL_SECRET, stubFetch } from './testing';
import type { RunRequest } from './types';

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  fetchMock = stubFetch();
  inShellWithSecret();
});

afterEach(() => {
  delete window.__QUILLASTRO_BRIDGE__;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const nonceOf = (url: string) => /\?nonce=([0-9a-f]{64})$/.exec(url)?.[1];
const calledUrls = () => fetchMock.mock.calls.map(([url]) => url as string);

describe('the challenge', () => {
  it.each<[string, (nonce: string) => Promise<Response>, string]>([
    [
      'the proof for this nonce',
      async (n) => json({ status: 'ok', proof: await proofFor(SHELL_SECRET, n) }),
      'verified',
    ],
    [
      'a proof made with another secret',
      async (n) => json({ status: 'ok', proof: await proofFor('x'.repeat(64), n) }),
      'foreign',
    ],
    [
      'a proof for another nonce',
      async () => json({ status: 'ok', proof: await proofFor(SHELL_SECRET, 'ab'.repeat(32)) }),
      'foreign',
    ],
    ['no proof (a service without a secret)', async () => json({ status: 'ok' }), 'foreign'],
    ['a proof that is not hex', async () => json({ proof: 'Z'.repeat(64) }), 'foreign'],
    ['a page that is not JSON', async () => new Response('<html>hello</html>'), 'foreign'],
    ['a refusal', async () => new Response('', { status: 404 }), 'foreign'],
    ['no answer at all', async () => Promise.reject(new TypeError('Failed to fetch')), 'down'],
  ])('%s: %s', async (_label, answer, expected) => {
    fetchMock.mockImplementation(async (url: string) => answer(nonceOf(url) ?? ''));
    expect(await checkService(getServiceOrigin())).toBe(expected);
  });

  it('imports the key once per secret and follows a new secret', async () => {
    const imports = vi.spyOn(crypto.subtle, 'importKey');
    const [first, second] = ['7a'.repeat(32), '7b'.repeat(32)];
    // page's secret, service's secret, result, the page's key imports for it
    const cases: Array<[string, string, string, number]> = [
      [first, first, 'verified', 1],
      [first, first, 'verified', 0],
      [second, first, 'foreign', 1],
      [second, second, 'verified', 0],
      [first, second, 'foreign', 1],
    ];
    for (const [pageSecret, serviceSecret, expected, imported] of cases) {
      inShellWithSecret(pageSecret);
      fetchMock.mockImplementation(async (url: string) =>
        json({ status: 'ok', proof: await proofFor(serviceSecret, nonceOf(url) ?? '') }),
      );
      imports.mockClear();
      expect(await checkService(getServiceOrigin())).toBe(expected);
      // proofFor imports its own signing key; only the page's verifying keys are counted.
      expect(imports.mock.calls.filter((call) => (call[4] as string[]).includes('verify'))).toHaveLength(imported);
    }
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

  it('go to a verified service with the secret, each after its own challenge', async () => {
    fetchMock.mockImplementation(serviceHolding(SHELL_SECRET, async (url) => models(url)));
    await expect(getAvailableOpenAIModels('sk-1')).resolves.toEqual(['gpt-4o']);
    await expect(getAvailableOpenAIModels('sk-1')).resolves.toEqual(['gpt-4o']);
    const urls = calledUrls();
    expect(urls.map((u) => (nonceOf(u) ? 'challenge' : 'request'))).toEqual([
      'challenge',
      'request',
      'challenge',
      'request',
    ]);
    expect(fetchMock.mock.calls[1][1].headers.Authorization).toBe(`Bearer ${SHELL_SECRET}`);
  });

  it('never reach a listener that replaced the service, and reach the service again once it is back', async () => {
    let holder: string | null = SHELL_SECRET;
    fetchMock.mockImplementation(async (url: string, init: RequestInit) =>
      serviceHolding(holder, async (u) => models(u))(url, init),
    );
    await getAvailableOpenAIModels('sk-1');
    holder = null; // the service crashed and another program took the port
    const error = await rejection(getAvailableOpenAIModels('sk-2'));
    expect(error.rawMessage ?? error.message).toBe(FOREIGN_SERVICE_MESSAGE);
    holder = SHELL_SECRET; // relaunched
    await expect(getAvailableOpenAIModels('sk-3')).resolves.toEqual(['gpt-4o']);
    const sent = fetchMock.mock.calls.filter(([url]) => !nonceOf(url)).map(([, init]) => JSON.parse(init.body).api_key);
    expect(sent).toEqual(['sk-1', 'sk-3']);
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
