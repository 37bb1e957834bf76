// Stored forms of a debate session and of the legacy metrics records.
import type { Turn } from '@core/service/types';
import type { ModelGenerationOverrides, SynthesisGenerationParams } from '@core/debate/generationParams';

export interface StoredAdaptiveMetrics {
  convergence_score: null;
  novelty_score: null;
  interaction_depth: number | null;
  divergence_adjusted: number | null;
}

export interface StoredRouterRecommendation {
  recommended_pillar: number | string;
  reasoning: string;
  timestamp: string;
}

/** Each writer stores its own subset; readers treat every field as optional. */
export interface SessionConfig {
  selectedModels?: string[];
  systemPrompts?: Record<string, string>;
  initialPrompt?: string;
  maxInputTokens?: number;
  maxOutputTokens?: number;
  summaryModelId?: string | null;
  enableSummary?: boolean;
  maxSummaryTokens?: number;
  summaryEveryNTurns?: number;
  debateMode?: string;
  /** legacy numeric form of the debate mode */
  divergenceLevel?: number | null;
  anonymizationEnabled?: boolean;
  synthesisAnonymizationEnabled?: boolean;
  modelGenerationParams?: ModelGenerationOverrides;
  sessionSynthesisGenerationParams?: SynthesisGenerationParams;
  adaptiveMetrics?: StoredAdaptiveMetrics;
  routerRecommendations?: StoredRouterRecommendation[];
  [key: string]: unknown;
}

export interface SynthesisRecord {
  model_id: string;
  synthesis_text: string;
  timestamp: string;
  turn_index: number;
  synthesis_number?: number;
  synthesis_mode?: string;
  synthesis_id?: string;
  tokens_in?: number;
  tokens_out?: number;
  cost_eur?: number;
  used_summary?: boolean;
}

export interface SessionTotals {
  tokens_total: number;
  tokens_in: number;
  tokens_out: number;
  cost_total: number;
  latency_total: number;
}

export interface PerModelTotals {
  tokens_per_model: Record<string, number>;
  cost_per_model: Record<string, number>;
  latency_per_model: Record<string, number>;
}

/** What the index entry and the snapshot both say about a session. */
export interface SessionHeader extends SessionTotals {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  strategyId: string;
  turnCount: number;
}

export interface SessionSnapshot extends SessionHeader, PerModelTotals {
  /** turns that are not analysis pseudo-turns */
  turnCount: number;
  turns: Turn[];
  config: SessionConfig;
  syntheses?: SynthesisRecord[];
  strategy_specific_state?: unknown;
  is_pinned?: boolean;
  tags?: string[];
}

export type StorageBackend = 'indexeddb' | 'localstorage' | 'localstorage-truncated' | 'localstorage-legacy';

export interface SessionMeta extends SessionHeader {
  turnCountTotal: number;
  storageBackend: StorageBackend;
  compressionUsed: boolean;
  turnsStoredCount: number;
  isTruncated: boolean;
  turnIndexRangeStored: [number, number] | null;
  lastSavedAt: string;
}

export interface SessionPayload extends Partial<PerModelTotals> {
  id: string;
  turns: Turn[];
  strategy_specific_state?: unknown;
  config: SessionConfig;
  syntheses?: SynthesisRecord[];
  is_pinned?: boolean;
  tags?: string[];
}

export interface StorageFigures {
  usage: number;
  quota: number;
  percentage: number;
  available: number;
}

export interface StorageUsage {
  localStorage: StorageFigures;
  total: StorageFigures | null;
}

export interface UnifiedLoadResult {
  success: boolean;
  turns: Turn[];
  sessionId: string;
  strategyId?: string;
  snapshot?: SessionSnapshot;
  error?: string;
}

export interface SessionMetricsEntry extends SessionTotals, PerModelTotals {
  sessionId: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  turnCount: number;
  strategyId: string;
  is_pinned?: boolean;
  tags?: string[];
}

export interface RouterTotals {
  router_tokens_total: number;
  router_tokens_in: number;
  router_tokens_out: number;
  router_cost_total: number;
  router_latency_total: number;
  router_tokens_per_model: Record<string, number>;
  router_cost_per_model: Record<string, number>;
  router_latency_per_model: Record<string, number>;
  router_tokens_total_summaries: number;
  router_cost_total_summaries: number;
  router_tokens_total_syntheses: number;
  router_cost_total_syntheses: number;
}

export interface GlobalMetrics extends SessionTotals, PerModelTotals, RouterTotals {
  sessionCount: number;
}

export interface TurnMetricsSummary extends SessionTotals, PerModelTotals, RouterTotals {
  tokens_in_per_model: Record<string, number>;
  tokens_out_per_model: Record<string, number>;
}

export interface TurnsMiniCacheEntry {
  sessionId: string;
  turns: Turn[];
  updatedAt: string;
  lastAccess: number;
}

export interface TurnsMiniCache {
  v: 1;
  entries: TurnsMiniCacheEntry[];
}
