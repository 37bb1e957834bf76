import type { ModelOutput, Turn } from '@core/service/types';
import {
  classifyModelError,
  getFailedModelIds,
  hasTurnErrors,
  modelErrorMessageKey,
  turnErrorMessage,
} from './turnErrors';

function turnWith(...stepsOutputs: (ModelOutput[] | ModelOutput | undefined)[]): Turn {
  return {
    turn_index: 1,
    cycles: [
      {
        index: 0,
        steps: stepsOutputs.map((outputs) => ({
          step_type: 'generate',
          executor: 'llm',
          model_ids: [],
          prompt_frame_id: null,
          output_payload: outputs === undefined ? undefined : { outputs },
        })),
      },
    ],
  };
}

describe('classifyModelError', () => {
  it.each([
    ['Error code: 429 - Too Many Requests', 'quota'],
    ['HTTP 429', 'quota'],
    ['rate limit exceeded', 'quota'],
    ['Rate-Limit reached', 'quota'],
    ['ratelimit', 'quota'],
    ["This model's maximum context length is 8192 tokens", 'context_length'],
    ['context_length_exceeded', 'context_length'],
    ['too many tokens in request', 'context_length'],
    ['Input too long for model', 'context_length'],
    ['429: maximum context length reached', 'quota'],
    // 429 inside another number is no status
    ['context length is 14290', 'context_length'],
    ['request id 4291 failed', 'generic'],
    ['took 1429 ms', 'generic'],
    ['OPENAI_API_KEY not set', 'missing_api_key'],
    // A refused key is named as such: retrying the turn would fail the same way.
    ["OpenAI API error 401: {'error': {'message': 'Incorrect API key provided: sk-***'}}", 'invalid_api_key'],
    ['Google API error 400: API key not valid. Please pass a valid API key.', 'invalid_api_key'],
    ['Clé API OpenAI refusée : invalid_api_key', 'invalid_api_key'],
    ['Unauthorized', 'invalid_api_key'],
    ['took 4012 ms', 'generic'],
    ['', 'generic'],
    [null, 'generic'],
    ['Internal server error', 'generic'],
  ])('%j is %s', (text, expected) => {
    expect(classifyModelError(text as string | null)).toBe(expected);
  });
});

describe('modelErrorMessageKey', () => {
  it.each([
    ['quota', 'errors:quotaError'],
    ['context_length', 'errors:contextLengthError'],
    ['missing_api_key', 'errors:missingApiKeyAtRuntime'],
    ['invalid_api_key', 'errors:invalidApiKeyError'],
    ['generic', 'errors:partialModelError'],
    ['other', 'errors:partialModelError'],
    [undefined, 'errors:partialModelError'],
    ['toString', 'errors:partialModelError'],
  ])('%s -> %s', (cls, key) => {
    expect(modelErrorMessageKey(cls)).toBe(key);
  });
});

describe('failed turns', () => {
  it('finds errors in any step, each failed model once, in order met', () => {
    const turn = turnWith(
      [
        { model_id: 'a', response_text: 'ok' },
        { model_id: 'b', error: 'boom' },
      ],
      undefined,
      { model_id: 'c', error: '429' },
      [{ model_id: 'b', error: 'again' }, { error: 'no id' }],
    );
    expect(hasTurnErrors(turn)).toBe(true);
    expect(getFailedModelIds(turn)).toEqual(['b', 'c']);
  });

  it.each([
    ['no turn', undefined],
    ['no cycles', { cycles: [] } as unknown as Turn],
    ['steps without outputs', turnWith(undefined, [])],
    [
      'null and empty errors',
      turnWith([
        { model_id: 'a', error: null },
        { model_id: 'b', error: '' },
      ]),
    ],
  ])('%s has no errors', (_label, turn) => {
    expect(hasTurnErrors(turn)).toBe(false);
    expect(getFailedModelIds(turn)).toEqual([]);
  });

  it('turns into one message with the class of the first error and every failed model', () => {
    const translate = vi.fn((key: string, params?: Record<string, unknown>) => `${key}|${String(params?.models)}`);
    const turn = turnWith([
      { model_id: 'a', error: 'Error code: 429' },
      { model_id: 'b', error: 'maximum context' },
    ]);
    expect(turnErrorMessage(turn, translate)).toBe('errors:quotaError|a, b');
  });
});
