// Records of the local orchestration service's HTTP contract.
// Wire names stay snake_case, exactly as the service sends and receives them.
// Records read back from stored sessions may come from older service
// versions, so most reply fields are optional and readers must default them.

/** The six strategies the service runs. */
export type StrategyId =
  | 'cross_dialogue'
  | 'cross_dialogue_adaptive'
  | 'alternating_dialogue'
  | 'alternating_dialogue_adaptive'
  | 'cross_trilogue'
  | 'cross_trilogue_adaptive';

export type StrategyAction = 'initial' | 'continue' | 'generate_synthesis';

/** Provider id -> provider key. Travels with each request, never stored. */
export type ApiKeyMap = Record<string, string>;

/** One model's settings in one debate mode, as carried on the wire. */
export interface GenerationSettings {
  temperature?: number | null;
  topP?: number;
  thinkingLevel?: 'LOW' | 'MEDIUM' | 'HIGH';
}

/** model id -> debate mode -> settings. */
export type ModelGenerationParamsMap = Record<string, Record<string, GenerationSettings>>;

/** model id -> analysis mode -> {temperature}. */
export type SynthesisGenerationParamsMap = Record<string, Record<string, { temperature?: number | null }>>;

/** model id -> alias text shown to the other models. */
export type ModelAliases = Record<string, string>;

export interface StrategyParams {
  action: StrategyAction;
  selected_models?: string[];
  /** model id -> system prompt */
  system_prompts?: Record<string, string>;
  max_input_tokens_per_model?: number;
  max_output_tokens_per_model?: number;
  summary_model_id?: string;
  enable_summary?: boolean;
  summary_every_n_turns?: number;
  max_summary_tokens?: number;
  debate_mode?: string;
  model_generation_params?: ModelGenerationParamsMap;
  router_auto_adjust_enabled?: boolean;
  model_aliases?: ModelAliases;
  anonymize_in_synthesis?: boolean;
  user_intervention?: string;
  user_intervention_target_model_id?: string;
  intervention_focus_only?: boolean;
  synthesis_model_id?: string;
  synthesis_mode?: string;
  max_synthesis_tokens?: number;
  synthesis_generation_params?: SynthesisGenerationParamsMap;
}

export interface OrchestrationConfig {
  inter_model_anonymization: 'on';
}

/** The service's resumable strategy state: one part per strategy id. */
export type StrategySpecificState = Record<string, unknown>;

/** The strategy state part of the cross strategies that the views read. */
export interface CrossStrategyStatePart {
  global_summary?: string;
  syntheses?: unknown[];
  [key: string]: unknown;
}

export interface RunRequest {
  session_id: string;
  user_message: string | null;
  strategy_id: StrategyId;
  profile_id: string | null;
  strategy_params: StrategyParams;
  max_cycles: number;
  local_budget_tokens: number | null;
  orchestration_config: OrchestrationConfig | null;
  target_message_id: string | null;
  api_keys: ApiKeyMap | null;
  strategy_specific_state?: StrategySpecificState;
  locale: string;
  use_web_search: boolean;
}

/** One model's answer inside a step. */
export interface ModelOutput {
  model_id?: string;
  response_text?: string;
  /** older outputs */
  text?: string;
  reasoning?: string | null;
  tokens_in?: number;
  tokens_out?: number;
  latency_ms?: number;
  /** euros */
  cost_eur?: number;
  /** null, or the provider's error text when the model failed */
  error?: string | null;
  is_quota_error?: boolean | string;
  /** set on provisional placeholders built by the views */
  streaming?: boolean;
  /** the model that wrote the answer when the asked one failed and another of its provider stood in */
  fallback_model_id?: string;
  /** why the asked model did not answer */
  fallback_reason?: string;
  /** true when the provider stopped the answer at the output-token limit: the text is its beginning */
  output_limit_reached?: boolean;
}

export interface RouterRecommendation {
  turn_index: number;
  /** divergence level, 0 to 1 */
  recommended_level: number;
  reasoning: string;
  previous_level: number;
  /** epoch milliseconds or ISO text */
  timestamp: number | string;
}

export interface AdaptiveMetricsPayload {
  /** one number per model */
  interaction_depths?: number[];
  divergence_adjusted?: number;
}

export interface RouterMetrics {
  tokens_total?: number;
  tokens_in_total?: number;
  tokens_out_total?: number;
  cost_eur_total?: number;
  latency_ms_total?: number;
  tokens_per_model?: Record<string, number>;
  cost_per_model?: Record<string, number>;
  latency_ms_per_model?: Record<string, number>;
}

export interface StepMetrics {
  // this step
  tokens_in?: number;
  tokens_out?: number;
  latency_ms?: number;
  cost_eur?: number;
  // this turn
  tokens_in_total_turn?: number;
  tokens_out_total_turn?: number;
  tokens_total_turn?: number;
  cost_eur_turn?: number;
  // session totals; the splits are missing on turns of older service versions
  tokens_in_cumulative?: number;
  tokens_out_cumulative?: number;
  tokens_total_cumulative?: number;
  cost_eur_cumulative?: number;
  tokens_in_cumulative_models?: number;
  tokens_out_cumulative_models?: number;
  tokens_total_cumulative_models?: number;
  cost_eur_cumulative_models?: number;
  tokens_in_cumulative_summaries?: number;
  tokens_out_cumulative_summaries?: number;
  tokens_total_cumulative_summaries?: number;
  cost_eur_cumulative_summaries?: number;
  tokens_in_cumulative_syntheses?: number;
  tokens_out_cumulative_syntheses?: number;
  tokens_total_cumulative_syntheses?: number;
  cost_eur_cumulative_syntheses?: number;
  // context summary made in this step
  context_summary_performed?: boolean;
  context_summary_model?: string | null;
  context_summary?: string | null;
  context_summary_tokens_in?: number;
  context_summary_tokens_out?: number;
  context_summary_cost?: number;
  // scoring-only call of the router
  scoring_only_performed?: boolean;
  scoring_only_model?: string | null;
  scoring_only_tokens_in?: number;
  scoring_only_tokens_out?: number;
  scoring_only_cost?: number;
  divergence_level?: number;
  adaptive_metrics?: AdaptiveMetricsPayload;
  router_recommendations?: RouterRecommendation[];
  router_metrics?: RouterMetrics;
}

/** One target record of a trilogue answer. */
export interface TrilogueTargetRecord {
  for_model_id?: string;
  targets?: unknown;
  order?: unknown;
  recent_window?: unknown;
  budgets_applied?: unknown;
}

/** The service's per-answer target note; only the trilogue views read it. */
export type TrilogueTargetMeta = TrilogueTargetRecord | { targets_used: TrilogueTargetRecord[] };

export interface StepOutputPayload {
  /** usually a list; a single output or absence also occur */
  outputs?: ModelOutput[] | ModelOutput;
  metrics?: StepMetrics;
  metadata?: { debate_mode?: string; divergence_level?: number; [key: string]: unknown };
  meta?: { trilogue?: TrilogueTargetMeta; [key: string]: unknown };
  strategy_specific_state?: {
    cross_dialogue_adaptive?: CrossStrategyStatePart;
    cross_dialogue?: CrossStrategyStatePart;
    cross_trilogue?: CrossStrategyStatePart;
    [key: string]: unknown;
  };
  debate_mode?: string;
  turn_label?: string;
  // analyses rebuilt as turns carry their answer directly
  model_id?: string;
  response_text?: string;
  tokens_in?: number;
  tokens_out?: number;
  cost_eur?: number;
  [key: string]: unknown;
}

export interface TurnStepInputPayload {
  prompt_frame?: { system_prompt?: string; [key: string]: unknown };
  strategy_params?: {
    debate_mode?: string;
    debateMode?: string;
    divergence_level?: number;
    [key: string]: unknown;
  };
  [key: string]: unknown;
}

export interface TurnStep {
  /** "generate" for a model call */
  step_type: string;
  /** "llm" */
  executor: string;
  model_ids: string[];
  prompt_frame_id: string | null;
  input_payload?: TurnStepInputPayload;
  output_payload?: StepOutputPayload | null;
  shared_context_hash?: string | null;
}

export interface TurnCycle {
  index: number;
  steps: TurnStep[];
}

/** The request's parameters as the service echoes them on a turn. */
export interface TurnStrategyParams extends Partial<StrategyParams> {
  initial_prompt?: string;
  /** older turns */
  debateMode?: string;
  divergence_level?: number;
  /** older turns */
  divergenceLevel?: number;
  anonymization_enabled?: boolean;
  router_recommendations?: RouterRecommendation[];
  // An analysis pseudo-turn (action "generate_synthesis") also carries the
  // synthesis_* fields; `SynthesisPseudoTurn` types them.
  [key: string]: unknown;
}

export interface Turn {
  turn_index?: number;
  turn_id?: string;
  created_at?: string;
  user_message?: string | null;
  strategy_id?: string;
  profile_id?: string | null;
  strategy_params?: TurnStrategyParams;
  cycles: TurnCycle[];
  /** sessions stored by earlier versions */
  status?: 'invalid';
}

export interface OrchestratorResultMetrics {
  tokens_total_cumulative?: number;
  tokens_total_turn?: number;
  tokens_in_cumulative?: number;
  tokens_in_total_turn?: number;
  tokens_out_cumulative?: number;
  tokens_out_total_turn?: number;
  cost_eur_cumulative?: number;
  cost_eur_turn?: number;
  latency_ms_cumulative?: number;
  latency_ms_total_turn?: number;
}

export interface OrchestratorResult {
  turn?: Turn;
  metrics?: OrchestratorResultMetrics;
  budget?: { tokens_used_total?: number; cost_used?: number };
  output_payload?: { strategy_specific_state?: StrategySpecificState; [key: string]: unknown };
}

/** One model's whole answer, delivered as soon as that model has finished. */
export interface StreamedModelResponse {
  model_id: string;
  response_text: string;
  tokens_in?: number;
  tokens_out?: number;
  latency_ms?: number;
  cost_eur: number;
  /** present only when not empty */
  reasoning?: string;
  /** present only when the provider stopped the answer at the output-token limit */
  output_limit_reached?: true;
}

export interface StreamedModelError {
  model_id: string;
  error_type: string;
  error_message: string;
  index: number;
  is_quota_error: boolean;
}

export interface StreamedFallback {
  provider: string;
  from_model?: string;
  to_model?: string;
  reason?: string;
  attempt: number;
}

/** One "data:" line of the run stream; "[DONE]" ends the stream. */
export type StreamEvent =
  | ({ type: 'model_response' } & Partial<StreamedModelResponse>)
  | ({ type: 'model_error' } & Partial<StreamedModelError>)
  | ({ type: 'fallback_in_progress' } & Partial<StreamedFallback>)
  | { type: 'complete'; result?: OrchestratorResult | null }
  | { type: 'error'; error?: string; message?: string; detail?: unknown; status?: number };

export type StreamEventType = StreamEvent['type'];

export interface RestoreSessionRequest {
  session_id: string;
  strategy_id: string;
  turns: Turn[];
  strategy_specific_state?: StrategySpecificState;
}

export interface RestoreSessionResponse {
  session_id?: string;
  strategy_id?: string;
  restored?: boolean;
  /** debate turns, analyses left out */
  turn_count?: number;
  next_turn_index?: number;
  has_strategy_specific_state?: boolean;
  [key: string]: unknown;
}

export interface DeleteLastTurnResponse {
  deleted_turn_index: number;
  remaining_turns?: number;
  next_turn_index?: number;
  [key: string]: unknown;
}

export interface ProviderModelsResponse {
  provider?: string;
  models: string[];
}
