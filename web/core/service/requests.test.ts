import {
  getApiBaseUrl,
  isLocalBackendReachable,
  isLocalBackendUnreachableError,
  LocalBackendUnreachableError,
  probeLocalBackendOnce,
} from './address';
import { normalizeError, type NormalizedError } from './errors';
import { ServiceRequestError } from './http';
import {
  getAvailableCohereModels,
  getAvailableMistralModels,
  providerModelFetchers,
  type ModelListProvider,
} from './providerModels';
import { backendApi, restoreSession } from './sessions';
import type { SessionSnapshot } from '@core/sessions/types';
import {
  carriesCredential,
  hangingFetch,
  inShellWithSecret,
  json,
  rejection,
  serviceHolding,
  SHELL_SECRET,
  stubFetch,
} from './testing';
import type { Turn } from './types';

const turns: Turn[] = [{ turn_index: 0, turn_id: 't0', cycles: [] }];

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  fetchMock = stubFetch();
});

afterEach(() => {
  delete window.__QUILLASTRO_BRIDGE__;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function inShell() {
  inShellWithSecret();
}

describe('address and probes', () => {
  it('calls the service directly in the shell and through the page origin elsewhere; probes the local service', async () => {
    fetchMock.mockImplementation(async () => new Response('ok'));
    expect(getApiBaseUrl()).toBe('/api');
    await probeLocalBackendOnce();
    expect(fetchMock.mock.calls[0][0]).toBe('http://127.0.0.1:8000/health');
    inShell();
    expect(getApiBaseUrl()).toBe('http://127.0.0.1:8000/api');
    await probeLocalBackendOnce();
    // In the shell every probe is a challenge.
    expect(fetchMock.mock.calls[1][0]).toMatch(/^http:\/\/127\.0\.0\.1:8000\/health\?nonce=[0-9a-f]{64}$/);
  });

  it.each<[string, () => Promise<Response>, boolean]>([
    ['200', async () => new Response('ok'), true],
    ['204', async () => new Response(null, { status: 204 }), true],
    ['503', async () => new Response('down', { status: 503 }), false],
    ['refused', () => Promise.reject(new TypeError('Failed to fetch')), false],
  ])('one probe answering %s gives %s', async (_label, reply, expected) => {
    fetchMock.mockImplementation(reply);
    expect(await probeLocalBackendOnce()).toBe(expected);
  });

  it('gives up a probe after its time-out (2 s by default)', async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(hangingFetch);
    const answer = probeLocalBackendOnce();
    await vi.advanceTimersByTimeAsync(2000);
    expect(await answer).toBe(false);
  });

  it('probes up to 12 times, 600 ms apart, and stops at the first success', async () => {
    vi.useFakeTimers();
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    const never = isLocalBackendReachable();
    await vi.advanceTimersByTimeAsync(11 * 600 - 1);
    expect(fetchMock).toHaveBeenCalledTimes(11);
    await vi.advanceTimersByTimeAsync(1);
    expect(await never).toBe(false);
    expect(fetchMock).toHaveBeenCalledTimes(12);

    fetchMock.mockReset();
    fetchMock.mockRejectedValueOnce(new TypeError('x')).mockResolvedValueOnce(new Response('ok'));
    const soon = isLocalBackendReachable();
    await vi.advanceTimersByTimeAsync(600);
    expect(await soon).toBe(true);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('names the unreachable error and recognises it', () => {
    const error = new LocalBackendUnreachableError();
    expect(error.name).toBe('LocalBackendUnreachableError');
    expect(error.message).toMatch(/8000/);
    expect(isLocalBackendUnreachableError(error)).toBe(true);
    expect(isLocalBackendUnreachableError(new Error(error.message))).toBe(false);
    expect(isLocalBackendUnreachableError(null)).toBe(false);
  });
});

describe('restoreSession', () => {
  it('posts the session and leaves out an absent state', async () => {
    fetchMock.mockResolvedValue(json({ has_strategy_specific_state: false }));
    await expect(restoreSession('s1', 'cross_dialogue', turns)).resolves.toEqual({
      has_strategy_specific_state: false,
    });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/api/orchestrator/restore-session');
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(init.body)).toEqual({ session_id: 's1', strategy_id: 'cross_dialogue', turns });

    fetchMock.mockResolvedValue(json({ has_strategy_specific_state: true }));
    await restoreSession('s1', 'cross_trilogue', turns, { cross_trilogue: { round: 2 } });
    expect(JSON.parse(fetchMock.mock.calls[1][1].body).strategy_specific_state).toEqual({
      cross_trilogue: { round: 2 },
    });
  });

  it.each<[string, () => Promise<Response>, Partial<NormalizedError>]>([
    [
      'a refusal with detail',
      async () => json({ detail: 'Invalid turns' }, 422),
      { code: 'errors.http', params: { status: 422 }, context: 'orchestration', rawMessage: 'Invalid turns' },
    ],
    [
      'a network failure',
      () => Promise.reject(new TypeError('Load failed')),
      { code: 'errors.network', context: 'orchestration' },
    ],
  ])('rejects on %s', async (_label, reply, expected) => {
    fetchMock.mockImplementation(reply);
    expect(await rejection(restoreSession('s1', 'cross_dialogue', turns))).toMatchObject(expected);
  });

  it('abandons the request after 90 s with the abort error', async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(hangingFetch);
    const pending = rejection(restoreSession('s1', 'cross_dialogue', turns));
    await vi.advanceTimersByTimeAsync(90_000);
    expect((await pending).name).toBe('AbortError');
  });
});

describe('backendApi.saveSessionSnapshot', () => {
  const snapshot = { id: 's 1', turns } as unknown as SessionSnapshot;

  it.each<[string, number | undefined, string]>([
    ['whole', undefined, ''],
    ['with the turns after those the service holds', 3, '?turns_from=3'],
  ])('posts the snapshot (%s) as JSON under the API base and resolves with the reply data', async (_l, from, query) => {
    fetchMock.mockImplementation(serviceHolding(SHELL_SECRET));
    inShell();
    await expect(backendApi.saveSessionSnapshot('s 1', snapshot, from)).resolves.toEqual({ status: 'ok' });
    const [url, init] = fetchMock.mock.calls.at(-1)!;
    expect(url).toBe(`http://127.0.0.1:8000/api/sessions/s%201/snapshot${query}`);
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({
      Authorization: expect.stringMatching(/^Quillastro \d+\.[0-9a-f]{64}\.[0-9a-f]{64}$/),
      'Content-Type': 'application/json',
    });
    expect(await carriesCredential(SHELL_SECRET, url, init)).toBe(true);
    expect(JSON.parse(init.body)).toEqual(snapshot);
  });

  it.each<[string, () => Promise<Response>, unknown]>([
    ['a JSON reply', async () => json({ detail: 'disk full' }, 500), { detail: 'disk full' }],
    ['a text reply', async () => new Response('Internal Server Error', { status: 500 }), 'Internal Server Error'],
    ['an empty reply', async () => new Response('', { status: 502 }), null],
  ])('rejects on a refusal with %s, carrying the reply', async (_label, reply, data) => {
    fetchMock.mockImplementation(reply);
    const error = await rejection(backendApi.saveSessionSnapshot('s1', snapshot));
    expect(error).toBeInstanceOf(ServiceRequestError);
    expect(error.response).toEqual({ status: (await reply()).status, data });
  });

  it('rejects without a reply when the service cannot be reached', async () => {
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    const error = await rejection(backendApi.saveSessionSnapshot('s1', snapshot));
    expect(error).toBeInstanceOf(ServiceRequestError);
    expect(error.response).toBeUndefined();
    expect(normalizeError(error).code).toBe('errors.network');
  });

  it('abandons the request after 30 s with the abort error', async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(hangingFetch);
    const pending = rejection(backendApi.saveSessionSnapshot('s1', snapshot));
    await vi.advanceTimersByTimeAsync(29_999);
    expect(fetchMock.mock.calls[0][1].signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect((await pending).name).toBe('AbortError');
  });
});

describe('provider model lists', () => {
  const providers = Object.keys(providerModelFetchers) as ModelListProvider[];

  it('covers the ten providers', () => {
    expect(providers).toEqual([
      'openai',
      'anthropic',
      'google',
      'mistral',
      'xai',
      'deepseek',
      'cohere',
      'qwen',
      'moonshot',
      'ai21',
    ]);
  });

  it.each(providers)('%s: posts the key and answers the model ids', async (provider) => {
    fetchMock.mockResolvedValue(json({ models: ['m-1', 'm-2'] }));
    await expect(providerModelFetchers[provider]('key-1')).resolves.toEqual(['m-1', 'm-2']);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`/api/llm_router/models/${provider}`);
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(init.body)).toEqual({ api_key: 'key-1' });
  });

  it('sends a null key when none is given', async () => {
    fetchMock.mockResolvedValue(json({ models: [] }));
    await providerModelFetchers.openai();
    expect(JSON.parse(fetchMock.mock.calls[0][1].body)).toEqual({ api_key: null });
  });

  it.each<[string, () => Promise<Response>, Record<string, unknown>]>([
    [
      'a refusal with detail',
      async () => json({ detail: 'Invalid API key' }, 401),
      { code: 'errors.http', params: { status: 401 }, context: 'api', rawMessage: 'Invalid API key' },
    ],
    [
      'a refusal without detail',
      async () => new Response('', { status: 502 }),
      { code: 'errors.http', params: { status: 502 }, rawMessage: 'Erreur HTTP' },
    ],
    [
      'a network failure',
      () => Promise.reject(new TypeError('Load failed')),
      { code: 'errors.network', context: 'api' },
    ],
  ])('rejects on %s with a normalised error', async (_label, reply, expected) => {
    fetchMock.mockImplementation(reply);
    expect(await rejection(providerModelFetchers.google('k'))).toMatchObject(expected);
  });

  it('rejects with the abort error after 90 s', async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementation(hangingFetch);
    const pending = rejection(providerModelFetchers.anthropic('k'));
    await vi.advanceTimersByTimeAsync(90_000);
    expect((await pending).name).toBe('AbortError');
  });

  it('Cohere: a network failure becomes a plain error naming the API base; other errors pass', async () => {
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    const network = await rejection(getAvailableCohereModels('k'));
    expect(network.constructor).toBe(Error);
    expect(network.message).toContain('/api');
    expect(network).not.toHaveProperty('code');

    fetchMock.mockResolvedValue(json({ detail: 'bad key' }, 401));
    expect(await rejection(getAvailableCohereModels('k'))).toMatchObject({
      code: 'errors.http',
      rawMessage: 'bad key',
    });
  });

  it('Mistral logs its address, never the key', async () => {
    fetchMock.mockResolvedValue(json({ models: ['mistral-large-latest'] }));
    await getAvailableMistralModels('secret-key-xyz');
    expect(console.log).toHaveBeenCalledWith(
      '[apiClient] getAvailableMistralModels POST',
      '/api/llm_router/models/mistral',
    );
    expect(JSON.stringify(vi.mocked(console.log).mock.calls)).not.toContain('secret-key-xyz');
  });
});
