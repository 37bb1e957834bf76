import { normalizeError, normalizedErrorToText, orchestrationErrorCodes, parseBackendErrorDetail } from './errors';

describe('normalizeError', () => {
  it.each([
    ['status 400 wins over the message', new Error('Failed to fetch'), 400, 'errors.http', { status: 400 }],
    ['status 503', 'anything', 503, 'errors.http', { status: 503 }],
    ['status below 400 is ignored', new Error('boom'), 302, 'errors.generic', { message: 'boom' }],
    ['Failed to fetch', new TypeError('Failed to fetch'), undefined, 'errors.network', {}],
    ['node fetch failure', new TypeError('fetch failed'), undefined, 'errors.network', {}],
    ['Network Error', new Error('Network Error'), undefined, 'errors.network', {}],
    ['ECONNREFUSED', new Error('connect ECONNREFUSED 127.0.0.1:8000'), undefined, 'errors.network', {}],
    ['ENOTFOUND', 'getaddrinfo ENOTFOUND host', undefined, 'errors.network', {}],
    [
      'spend cap without date',
      new Error('Quota: [SPEND_CAP:openai:gpt-4o] monthly limit'),
      undefined,
      'errors.spendCapReached',
      { provider: 'openai', model: 'gpt-4o' },
    ],
    [
      'spend cap with date',
      '[SPEND_CAP:anthropic:claude-sonnet-4-6:2026-03-01]',
      undefined,
      'errors.spendCapReachedWithDate',
      { provider: 'anthropic', model: 'claude-sonnet-4-6', regainDate: '2026-03-01' },
    ],
    ['French empty answer', new Error('Réponse vide du modèle'), undefined, 'errors.emptyResponse', {}],
    ['body is null', new Error('Response body is null'), undefined, 'errors.emptyResponse', {}],
    ['no response', 'no response from model', undefined, 'errors.emptyResponse', {}],
    [
      '"vide" inside "provider" is not an empty answer',
      new Error('Provider error: invalid key'),
      undefined,
      'errors.generic',
      { message: 'Provider error: invalid key' },
    ],
    ['Empty response', 'Empty response from model', undefined, 'errors.emptyResponse', {}],
    ['plain error', new Error('Something broke'), undefined, 'errors.generic', { message: 'Something broke' }],
    ['plain text', 'oops', undefined, 'errors.generic', { message: 'oops' }],
    ['object with a message', { message: 'detail here' }, undefined, 'errors.generic', { message: 'detail here' }],
    ['a number', 42, undefined, 'errors.unknown', {}],
    ['null', null, undefined, 'errors.unknown', {}],
  ])('%s', (_label, error, status, code, params) => {
    const normalized = normalizeError(error, 'api', status);
    expect(normalized.code).toBe(code);
    expect(normalized.params).toEqual(params);
    expect(normalized.context).toBe('api');
    expect(normalized.original).toBe(error);
  });

  it('keeps the message as rawMessage, takes the context, and returns a normalised error unchanged', () => {
    const normalized = normalizeError(new Error('Bad request detail'), 'orchestration', 422);
    expect(normalized).toMatchObject({
      code: 'errors.http',
      context: 'orchestration',
      rawMessage: 'Bad request detail',
    });
    expect(normalizeError(normalized, 'api', 500)).toBe(normalized);
    expect(normalizeError(42).rawMessage).toBe('');
  });

  it('has a text form that survives JSON and leaves the original out', () => {
    const normalized = normalizeError(new Error('x'), 'orchestration', 500);
    expect(JSON.parse(normalizedErrorToText(normalized))).toEqual({
      code: 'errors.http',
      params: { status: 500 },
      context: 'orchestration',
      rawMessage: 'x',
    });
  });
});

describe('orchestrationErrorCodes', () => {
  it('holds the six codes, each equal to its name, and cannot be changed', () => {
    expect(Object.keys(orchestrationErrorCodes)).toHaveLength(6);
    for (const [name, value] of Object.entries(orchestrationErrorCodes)) expect(value).toBe(name);
    expect(Object.isFrozen(orchestrationErrorCodes)).toBe(true);
  });
});

describe('parseBackendErrorDetail', () => {
  it.each([
    ['{"detail":"Session not found"}', 'Session not found'],
    ['{"detail":[{"msg":"field required"},{"msg":"bad type"}]}', 'field required; bad type'],
    ['{"detail":{"message":"inner"}}', 'inner'],
    ['{"error":"boom"}', 'boom'],
    ['{"other":1}', null],
    ['Bad Gateway', 'Bad Gateway'],
    ['', null],
  ])('%j -> %j', (body, expected) => {
    expect(parseBackendErrorDetail(body)).toBe(expected);
  });
});
