import { REDACTED, truncateResponseTextsForLogging } from './logging';

describe('truncateResponseTextsForLogging', () => {
  it('cuts long texts at any depth to 500 characters plus "..." and leaves the input unchanged', () => {
    const long = 'a'.repeat(501);
    const value = {
      turn: { cycles: [{ steps: [{ output_payload: { outputs: [{ response_text: long, tokens_in: 3 }] } }] }] },
      note: 'x'.repeat(500),
    };
    const before = structuredClone(value);
    const copy = truncateResponseTextsForLogging(value);
    const output = copy.turn.cycles[0].steps[0].output_payload.outputs[0];
    expect(output.response_text).toBe(`${'a'.repeat(500)}...`);
    expect(output.tokens_in).toBe(3);
    expect(copy.note).toHaveLength(500);
    expect(value).toEqual(before);
  });

  it('hides provider keys wherever they sit, keeping which providers have one', () => {
    const request = {
      session_id: 's1',
      api_keys: { openai: 'sk-secret-1', anthropic: 'sk-ant-secret-2' },
      nested: { api_key: 'sk-secret-3', apiKey: 'sk-secret-4', Authorization: 'Bearer sk-secret-5' },
      list: [{ api_keys: { mistral: 'secret-6' } }],
    };
    const copy = truncateResponseTextsForLogging(request);
    const text = JSON.stringify(copy);
    expect(text).not.toMatch(/secret/);
    expect(copy.api_keys).toEqual({ openai: REDACTED, anthropic: REDACTED });
    expect(copy.nested.api_key).toBe(REDACTED);
    expect(request.api_keys.openai).toBe('sk-secret-1');
  });

  it('keeps null keys visible as null and copes with cycles, errors and plain values', () => {
    const node: Record<string, unknown> = { api_keys: null };
    node.self = node;
    const copy = truncateResponseTextsForLogging(node);
    expect(copy.api_keys).toBeNull();
    expect(copy.self).toBe('[Circular]');
    expect(truncateResponseTextsForLogging(new Error('e'.repeat(600)))).toEqual({
      name: 'Error',
      message: `${'e'.repeat(500)}...`,
    });
    expect(truncateResponseTextsForLogging(7)).toBe(7);
    expect(truncateResponseTextsForLogging(null)).toBeNull();
  });
});
