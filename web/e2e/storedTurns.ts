// The stored shape of a debate turn's answers, for the sessions the browser
// tests put in the page's storage.

/** One model's answer in a stored turn, beside its model id. */
export type StoredAnswer = Record<string, unknown> & { response_text: string };

/**
 * A turn's one cycle, each model answering once: `answer` gives the answer and
 * its figures, `payload` what else the step's payload carries.
 */
export function answerCycles(
  models: readonly string[],
  answer: (model: string, k: number) => StoredAnswer,
  payload?: (model: string, k: number) => Record<string, unknown>,
) {
  return [
    {
      index: 0,
      steps: models.map((model, k) => ({
        step_type: 'generate',
        executor: 'llm',
        model_ids: [model],
        prompt_frame_id: null,
        output_payload: { outputs: [{ model_id: model, ...answer(model, k) }], ...payload?.(model, k) },
      })),
    },
  ];
}
