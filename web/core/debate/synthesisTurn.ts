// An analysis kept among a session's turns, marked by action "generate_synthesis".
import type { SynthesisMode } from './modes';

export const SYNTHESIS_ACTION = 'generate_synthesis';

export interface SynthesisPseudoTurnParams {
  action: typeof SYNTHESIS_ACTION;
  synthesis_text?: string;
  synthesis_model_id?: string;
  synthesis_mode?: SynthesisMode;
  synthesis_id?: string;
  synthesis_number?: number;
  synthesis_turn_index?: number;
  synthesis_timestamp?: string;
  synthesis_tokens_in?: number;
  synthesis_tokens_out?: number;
  synthesis_cost_eur?: number;
  synthesis_used_summary?: boolean;
  synthesis_temperature?: number;
  synthesis_reasoning?: string;
  /** the provider stopped the analysis at the output-token limit */
  synthesis_output_limit_reached?: boolean;
  [key: string]: unknown;
}

export interface SynthesisPseudoTurn {
  turn_index?: number;
  turn_id?: string;
  strategy_params: SynthesisPseudoTurnParams;
  [key: string]: unknown;
}

interface TurnLike {
  strategy_params?: { action?: unknown } | null;
}

export function isSynthesisPseudoTurn(turn: TurnLike | null | undefined): boolean {
  return turn?.strategy_params?.action === SYNTHESIS_ACTION;
}

/** A pseudo-turn without text or without model is not shown. */
export function isDisplayableSynthesisPseudoTurn(turn: TurnLike | null | undefined): turn is SynthesisPseudoTurn {
  if (!isSynthesisPseudoTurn(turn)) return false;
  const params = (turn as SynthesisPseudoTurn).strategy_params;
  return Boolean(params.synthesis_text) && Boolean(params.synthesis_model_id);
}

/** Analyses never count as debate turns. */
export function countDebateTurns(turns: readonly TurnLike[]): number {
  return turns.filter((t) => !isSynthesisPseudoTurn(t)).length;
}
