import i18next from 'i18next';
import serviceTexts from '@i18n/resources/service';
import { TurnData } from '@core/sessions/turnData';
import { inPageChannel } from '@core/sessions/turnTesting';
import type { NormalizedError } from './errors';
import { runOrchestrationStream, STREAM_ENDED_UNEXPECTEDLY } from './stream';
import type {
  OrchestratorResult,
  RunRequest,
  StreamedFallback,
  StreamedModelError,
  StreamedModelResponse,
} from './types';

// The stream is read on the page, or by the turn worker (run here).
const via = vi.hoisted(() => ({ data: null as TurnData | null }));
vi.mock('@core/sessions/turnData', async (importOriginal) => {
  const real = await importOriginal<typeof import('@core/sessions/turnData')>();
  const lines: TurnData['lines'] = (onLines, onLost) => via.data!.lines(onLines, onLost);
  return { ...real, turnData: { lines } };
});

const SECRET = 'sk-test-do-not-log-0123456789';

const request: RunRequest = {
  session_id: 'session-1',
  user_message: 'Is a hot dog a sandwich? '.repeat(10),
  strategy_id: 'cross_dialogue_adaptive',
  profile_id: null,
  strategy_params: { action: 'initial', selected_models: ['gpt-4o', 'claude-sonnet-4-6'], debate_mode: 'balanced' },
  max_cycles: 10,
  local_budget_tokens: null,
  orchestration_config: null,
  target_message_id: null,
  api_keys: { openai: SECRET },
  locale: 'en-US',
  use_web_search: false,
};

const result: OrchestratorResult = {
  turn: { turn_index: 0, turn_id: 't0', cycles: [] },
  metrics: { cost_eur_turn: 0.01 },
};

const data = (value: unknown) => `data: ${typeof value === 'string' ? value : JSON.stringify(value)}\n\n`;

/** A stream body from chunks; `failAfter` makes the read fail once they are out. */
function streamBody(chunks: string[], failAfter = false): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  let i = 0;
  return new ReadableStream({
    pull(controller) {
      if (i < chunks.length) controller.enqueue(encoder.encode(chunks[i++]));
      else if (failAfter) controller.error(new TypeError('network connection was lost'));
      else controller.close();
    },
  });
}

function sse(chunks: string[], failAfter = false): Response {
  return new Response(streamBody(chunks, failAfter), { status: 200, headers: { 'Content-Type': 'text/event-stream' } });
}

function run() {
  const calls = {
    responses: [] as StreamedModelResponse[],
    complete: [] as (OrchestratorResult | null)[],
    errors: [] as NormalizedError[],
    modelErrors: [] as StreamedModelError[],
    fallbacks: [] as StreamedFallback[],
  };
  const done = runOrchestrationStream(
    request,
    (r) => calls.responses.push(r),
    (r) => calls.complete.push(r),
    (text) => calls.errors.push(JSON.parse(text)),
    (e) => calls.modelErrors.push(e),
    (f) => calls.fallbacks.push(f),
  );
  return { calls, done };
}

let fetchMock: ReturnType<typeof vi.fn>;
let consoleCalls: unknown[][];

beforeAll(async () => {
  await i18next.init({ lng: 'en-US', resources: { 'en-US': serviceTexts['en-US'] }, ns: ['errors'] });
});

beforeEach(() => {
  fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
  consoleCalls = [];
  for (const method of ['log', 'warn', 'error'] as const) {
    vi.spyOn(console, method).mockImplementation((...args: unknown[]) => void consoleCalls.push(args));
  }
});

afterEach(() => {
  // Whatever happened, the provider key never reached the console.
  const logged = consoleCalls.map((args) => args.map((a) => (typeof a === 'string' ? a : JSON.stringify(a))).join(' '));
  expect(logged.join('\n')).not.toContain(SECRET);
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe.each<[string, () => TurnData]>([
  ['read on the page', () => new TurnData(null)],
  ['read in the turn worker', () => new TurnData(inPageChannel())],
])('runOrchestrationStream, %s', (_where, turnData) => {
  beforeEach(() => {
    via.data = turnData();
  });

  it('posts the request as JSON and delivers a scripted stream in order', async () => {
    const chunks = [
      data({
        type: 'model_response',
        model_id: 'gpt-4o',
        response_text: 'Yes.',
        tokens_in: 10,
        tokens_out: 2,
        latency_ms: 900,
        cost_eur: 0.002,
        reasoning: '',
      }),
      // a line split across chunks, with CRLF endings
      'data: {"type":"fallback_in_progress","from_model":"claude-sonnet-4-6",',
      '"to_model":"claude-haiku-4-5-20251001","reason":"overloaded"}\r\n\r\n',
      ': keep-alive comment\n',
      'data: {not json}\n',
      data({ type: 'model_error' }),
      data({
        type: 'model_response',
        model_id: 'claude-haiku-4-5-20251001',
        reasoning: 'Because.',
        output_limit_reached: true,
      }),
      data({ type: 'complete', result }),
      data('[DONE]'),
    ];
    fetchMock.mockResolvedValue(sse(chunks));
    const { calls, done } = run();
    await done;

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/api/orchestrator/run/stream');
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(JSON.parse(init.body)).toEqual(request);

    expect(calls.responses).toEqual([
      { model_id: 'gpt-4o', response_text: 'Yes.', tokens_in: 10, tokens_out: 2, latency_ms: 900, cost_eur: 0.002 },
      {
        model_id: 'claude-haiku-4-5-20251001',
        response_text: '',
        cost_eur: 0,
        reasoning: 'Because.',
        output_limit_reached: true,
      },
    ]);
    expect(calls.responses[0]).not.toHaveProperty('reasoning');
    expect(calls.responses[0]).not.toHaveProperty('output_limit_reached');
    expect(calls.fallbacks).toEqual([
      {
        provider: 'unknown',
        from_model: 'claude-sonnet-4-6',
        to_model: 'claude-haiku-4-5-20251001',
        reason: 'overloaded',
        attempt: 1,
      },
    ]);
    expect(calls.modelErrors).toEqual([
      {
        model_id: 'unknown',
        error_type: 'UnknownError',
        error_message: 'UNKNOWN_ERROR',
        index: 0,
        is_quota_error: false,
      },
    ]);
    expect(calls.complete).toEqual([result]);
    expect(calls.errors).toEqual([]);
  });

  it('works without the optional callbacks and passes a missing result as null', async () => {
    fetchMock.mockResolvedValue(
      sse([
        data({ type: 'model_error', model_id: 'x' }),
        data({ type: 'fallback_in_progress' }),
        data({ type: 'complete' }),
      ]),
    );
    const onComplete = vi.fn();
    const onError = vi.fn();
    await runOrchestrationStream(request, () => {}, onComplete, onError);
    expect(onComplete).toHaveBeenCalledExactlyOnceWith(null);
    expect(onError).not.toHaveBeenCalled();
  });

  it.each<[string, () => Response | Promise<Response>, Partial<NormalizedError>]>([
    [
      '"[DONE]" before any result',
      () => sse([data({ type: 'model_response', model_id: 'a' }), data('[DONE]')]),
      { code: 'errors.generic', rawMessage: 'The response stream ended without a result.' },
    ],
    [
      'a body cut short',
      () => sse([data({ type: 'model_response', model_id: 'a' }), 'data: {"type":"comp']),
      { code: 'errors.generic', rawMessage: STREAM_ENDED_UNEXPECTEDLY },
    ],
    ['an empty body', () => sse([]), { code: 'errors.generic', rawMessage: STREAM_ENDED_UNEXPECTEDLY }],
    [
      'an "error" event followed by more',
      () =>
        sse([data({ type: 'error', error: 'Provider exploded' }), data({ type: 'complete', result }), data('[DONE]')]),
      { code: 'errors.generic', params: { message: 'Provider exploded' }, rawMessage: 'Provider exploded' },
    ],
    [
      'an "error" event with a spend cap',
      () => sse([data({ type: 'error', message: 'Limit [SPEND_CAP:openai:gpt-4o:2026-02-01]' })]),
      {
        code: 'errors.spendCapReachedWithDate',
        params: { provider: 'openai', model: 'gpt-4o', regainDate: '2026-02-01' },
      },
    ],
    [
      'status 500 with a detail',
      () => new Response(JSON.stringify({ detail: 'Strategy crashed' }), { status: 500 }),
      { code: 'errors.http', params: { status: 500 }, rawMessage: 'Strategy crashed' },
    ],
    [
      'status 422 without a body',
      () => new Response(null, { status: 422 }),
      { code: 'errors.http', params: { status: 422 }, rawMessage: 'Erreur HTTP' },
    ],
    ['a reply without body', () => new Response(null, { status: 200 }), { code: 'errors.emptyResponse' }],
    [
      'a network failure (WebKit wording)',
      () => Promise.reject(new TypeError('Load failed')),
      { code: 'errors.network', rawMessage: 'Load failed' },
    ],
    [
      'a connection lost mid-body',
      () => sse([data({ type: 'model_response', model_id: 'a' })], true),
      { code: 'errors.network' },
    ],
  ])('%s reaches onError exactly once', async (_label, reply, expected) => {
    fetchMock.mockImplementation(reply);
    const { calls, done } = run();
    await done;
    expect(calls.complete).toEqual([]);
    expect(calls.errors).toHaveLength(1);
    expect(calls.errors[0]).toMatchObject({ context: 'orchestration', ...expected });
  });

  it('ignores everything after "complete" and stops reading', async () => {
    const body = streamBody([
      data({ type: 'complete', result }),
      data({ type: 'error', error: 'late' }),
      data('[DONE]'),
    ]);
    const cancel = vi.spyOn(ReadableStreamDefaultReader.prototype, 'cancel');
    fetchMock.mockResolvedValue(new Response(body, { status: 200 }));
    const { calls, done } = run();
    await done;
    expect(calls.complete).toEqual([result]);
    expect(calls.errors).toEqual([]);
    expect(cancel).toHaveBeenCalled();
  });

  it('does not report a failure when a success callback throws', async () => {
    fetchMock.mockResolvedValue(
      sse([data({ type: 'model_response', model_id: 'a' }), data({ type: 'complete', result })]),
    );
    const onError = vi.fn();
    await runOrchestrationStream(
      request,
      () => {
        throw new Error('render failed');
      },
      () => {
        throw new Error('store failed');
      },
      onError,
    );
    expect(onError).not.toHaveBeenCalled();
  });

  it('abandons the request when no headers arrive within 30 s, once', async () => {
    vi.useFakeTimers();
    let signal: AbortSignal | undefined;
    fetchMock.mockImplementation((_url: string, init: RequestInit) => {
      signal = init.signal ?? undefined;
      return new Promise((_resolve, reject) => {
        signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
      });
    });
    const { calls, done } = run();
    await vi.advanceTimersByTimeAsync(29_999);
    expect(calls.errors).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(signal?.aborted).toBe(true);
    expect(calls.errors).toHaveLength(1);
    expect(calls.errors[0]).toMatchObject({ code: 'errors.generic', context: 'orchestration' });
    expect(calls.errors[0].rawMessage).toMatch(/30 s/);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(calls.errors).toHaveLength(1);
    expect(calls.complete).toEqual([]);
  });

  it('puts no time limit on the body once the headers are in', async () => {
    vi.useFakeTimers();
    const encoder = new TextEncoder();
    let push!: ReadableStreamDefaultController<Uint8Array>;
    const body = new ReadableStream<Uint8Array>({ start: (c) => void (push = c) });
    // Like the platform's fetch, an abort after the headers breaks the body.
    fetchMock.mockImplementation(async (_url: string, init: RequestInit) => {
      init.signal?.addEventListener('abort', () => push.error(new DOMException('aborted', 'AbortError')));
      return new Response(body, { status: 200 });
    });
    const { calls, done } = run();
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    push.enqueue(encoder.encode(data({ type: 'complete', result })));
    push.close();
    await done;
    expect(calls.errors).toEqual([]);
    expect(calls.complete).toEqual([result]);
  });
});
