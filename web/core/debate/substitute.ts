// The model that wrote an answer when the service's fallback stood in for the
// one asked: the stored answer names it (`fallback_model_id`) and says why.
import type { Turn } from '@core/service/types';
import { outputsOf, stepsOf } from './turnMetrics';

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

/** The stand-in that wrote an analysis, read from its pseudo-turn's answer; analyses kept only as records tell none. */
export function analysisSubstitute(turn: object | null | undefined): Substitute | undefined {
  for (const step of stepsOf(turn as Turn)) {
    for (const output of outputsOf(step.output_payload)) {
      const found = output.error ? undefined : substituteOf(output as Record<string, unknown>);
      if (found) return found;
    }
  }
  return undefined;
}
