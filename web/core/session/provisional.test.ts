import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildProvisionalTurn, ProvisionalTurnLifetime } from './provisional';

describe('buildProvisionalTurn', () => {
  it('builds the provisional turn: answered model first-class, the other pending', () => {
    const answers = new Map([
      [
        'claude-opus-4-8',
        {
          model_id: 'claude-opus-4-8',
          response_text: 'B says',
          tokens_in: 10,
          tokens_out: 5,
          latency_ms: 70,
          cost_eur: 0.01,
          reasoning: 'why',
          output_limit_reached: true as const,
        },
      ],
    ]);
    const turn = buildProvisionalTurn({
      turnIndex: 2,
      userMessage: null,
      strategyId: 'cross_dialogue',
      strategyParams: { action: 'continue' },
      models: ['gpt-4o', 'claude-opus-4-8'],
      answers,
    });
    const [pending, answered] = turn.cycles[0].steps;
    expect(turn.turn_index).toBe(2);
    expect(pending.prompt_frame_id).toBe('streaming-pending-gpt-4o');
    expect(pending.output_payload?.outputs).toEqual([
      {
        model_id: 'gpt-4o',
        response_text: '',
        tokens_in: 0,
        tokens_out: 0,
        latency_ms: 0,
        cost_eur: 0,
        error: null,
        streaming: true,
      },
    ]);
    expect(answered.prompt_frame_id).toBe('streaming-claude-opus-4-8');
    expect(answered.output_payload?.outputs).toEqual([
      {
        model_id: 'claude-opus-4-8',
        response_text: 'B says',
        tokens_in: 10,
        tokens_out: 5,
        latency_ms: 70,
        cost_eur: 0.01,
        error: null,
        reasoning: 'why',
        output_limit_reached: true,
      },
    ]);
    expect(answered.output_payload?.metrics).toEqual({ tokens_total: 15, latency_ms_total: 70, cost_eur_total: 0.01 });
  });
});

describe('ProvisionalTurnLifetime', () => {
  afterEach(() => vi.useRealTimers());

  it.each<[string, number[], number, boolean]>([
    ['expires after the lifetime', [0], 360_000, true],
    ['not before', [0], 359_999, false],
    ['a new answer starts it again', [0, 200_000], 559_999, false],
    ['and then expires', [0, 200_000], 560_000, true],
  ])('%s', (_case, touches, at, expired) => {
    vi.useFakeTimers();
    const onExpire = vi.fn();
    const lifetime = new ProvisionalTurnLifetime(onExpire, 360_000);
    let now = 0;
    for (const time of touches) {
      vi.advanceTimersByTime(time - now);
      now = time;
      lifetime.touch();
    }
    vi.advanceTimersByTime(at - now);
    expect(onExpire).toHaveBeenCalledTimes(expired ? 1 : 0);
  });

  it('stop cancels the expiry', () => {
    vi.useFakeTimers();
    const onExpire = vi.fn();
    const lifetime = new ProvisionalTurnLifetime(onExpire, 1000);
    lifetime.touch();
    lifetime.stop();
    vi.advanceTimersByTime(5000);
    expect(onExpire).not.toHaveBeenCalled();
    expect(lifetime.running).toBe(false);
  });
});
