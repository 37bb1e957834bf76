// The model that wrote an answer when the service's fallback stood in for the
// one asked: the stored answer names it (`fallback_model_id`) and says why.

export interface Substitute {
  /** the model that wrote the answer */
  modelId: string;
  /** why the asked model did not; absent in answers stored before it was kept */
  reason?: string;
}

/** The stand-in of an answer, when one wrote it instead of the model asked. */
export function substituteOf(output: Record<string, unknown>): Substitute | undefined {
  const served = output.fallback_model_id;
  if (typeof served !== 'string' || served.trim() === '' || served === output.model_id) return undefined;
  const reason = output.fallback_reason;
  return typeof reason === 'string' && reason.trim() !== '' ? { modelId: served, reason } : { modelId: served };
}
