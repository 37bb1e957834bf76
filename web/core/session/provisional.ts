// The turn shown while a request streams, and how long it may wait for news.
import type { StrategyParams, StreamedModelResponse, Turn, TurnStep } from '@core/service/types';

export interface ProvisionalTurnInput {
  turnIndex: number;
  userMessage: string | null;
  strategyId: string;
  strategyParams: StrategyParams;
  /** the session's models in their order */
  models: readonly string[];
  answers: ReadonlyMap<string, StreamedModelResponse>;
}

function pendingStep(model: string): TurnStep {
  return {
    step_type: 'generate',
    executor: 'llm',
    model_ids: [model],
    prompt_frame_id: `streaming-pending-${model}`,
    input_payload: {},
    output_payload: {
      outputs: [
        {
          model_id: model,
          response_text: '',
          tokens_in: 0,
          tokens_out: 0,
          latency_ms: 0,
          cost_eur: 0,
          error: null,
          streaming: true,
        },
      ],
    },
    shared_context_hash: null,
  };
}

function answeredStep(model: string, answer: StreamedModelResponse): TurnStep {
  const tokensIn = answer.tokens_in ?? 0;
  const tokensOut = answer.tokens_out ?? 0;
  const output: NonNullable<TurnStep['output_payload']>['outputs'] = {
    model_id: model,
    response_text: answer.response_text ?? '',
    tokens_in: tokensIn,
    tokens_out: tokensOut,
    latency_ms: answer.latency_ms ?? 0,
    cost_eur: answer.cost_eur ?? 0,
    error: null,
  };
  if (answer.reasoning) output.reasoning = answer.reasoning;
  if (answer.output_limit_reached === true) output.output_limit_reached = true;
  return {
    step_type: 'generate',
    executor: 'llm',
    model_ids: [model],
    prompt_frame_id: `streaming-${model}`,
    input_payload: {},
    output_payload: {
      outputs: [output],
      metrics: {
        tokens_total: tokensIn + tokensOut,
        latency_ms_total: answer.latency_ms ?? 0,
        cost_eur_total: answer.cost_eur ?? 0,
      } as never,
    },
    shared_context_hash: null,
  };
}

/** The turn shown while a request streams: answered models with their text, the others pending. */
export function buildProvisionalTurn(input: ProvisionalTurnInput): Turn {
  const steps = input.models.map((model) => {
    const answer = input.answers.get(model);
    return answer ? answeredStep(model, answer) : pendingStep(model);
  });
  return {
    turn_index: input.turnIndex,
    user_message: input.userMessage,
    strategy_id: input.strategyId,
    profile_id: null,
    strategy_params: { ...input.strategyParams },
    cycles: [{ index: 0, steps }],
  };
}

/**
 * Keeps the provisional turn alive: it is dropped when no answer, fallback notice
 * or completion came for `lifetimeMs`.
 */
export class ProvisionalTurnLifetime {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly onExpire: () => void,
    private readonly lifetimeMs: number,
  ) {}

  /** A new answer or notice: the lifetime starts again. */
  touch(): void {
    this.stop();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.onExpire();
    }, this.lifetimeMs);
  }

  stop(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  get running(): boolean {
    return this.timer !== null;
  }
}
