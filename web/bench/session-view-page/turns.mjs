// An adaptive cross dialogue turn as the service returns it: one step per model,
// the turn's metrics on the first step.

/**
 * @param {{ index: number, models: string[], texts: string[], metrics?: object, debateMode?: string,
 *   userMessage?: string | null, output?: object }} turn
 */
export function adaptiveTurn({
  index,
  models,
  texts,
  metrics,
  debateMode = 'balanced',
  userMessage = null,
  output = {},
}) {
  return {
    turn_index: index,
    turn_id: `turn-${index}`,
    created_at: '2026-12-01T10:00:00Z',
    user_message: userMessage,
    strategy_id: 'cross_dialogue_adaptive',
    strategy_params: { action: index === 0 ? 'initial' : 'continue', selected_models: models, debate_mode: debateMode },
    cycles: [
      {
        index: 0,
        steps: models.map((model, i) => ({
          step_type: 'generate',
          executor: 'llm',
          model_ids: [model],
          prompt_frame_id: null,
          output_payload: {
            outputs: [{ model_id: model, response_text: texts[i] ?? '', ...output }],
            metrics: i === 0 ? metrics : undefined,
          },
        })),
      },
    ],
  };
}
