// Opening stored sessions, the checked save, and recomputing a snapshot's totals.
import type { Turn } from '../service/types';
import { useCrossDialogueAdaptiveStore, useCrossDialogueStore } from '../views/cross/crossDialogueStores';
import { num, outputsOf, stepsOf } from '../views/cross/turnMetrics';
import { countDebateTurns, sessionStorageAdapter } from './sessionStorageAdapter';
import { purgeTurnsMiniCache } from './turnsMiniCache';
import type { SessionSnapshot, UnifiedLoadResult } from './types';
import { addToMap, useMetricsStore } from './useMetricsStore';
import { useOrchestrationStore } from './useOrchestrationStore';
import { useSessionStore } from './useSessionStore';

export function postLoadWarmCache(sessionId: string, turns: Turn[]): void {
  if (!sessionId || !Array.isArray(turns)) return;
  useOrchestrationStore.setState({ turns });
  try {
    useOrchestrationStore.getState().saveSessionTurns(sessionId, turns);
  } catch (error) {
    console.warn('[postLoadWarmCache] saveSessionTurns failed:', error);
  }
}

export function loadSessionUnified(sessionId: string): UnifiedLoadResult {
  const entry = useSessionStore.getState().getSession(sessionId);
  if (entry) {
    if (!Array.isArray(entry.turns) || entry.turns.length === 0) {
      return {
        success: false,
        turns: [],
        sessionId: entry.id,
        error: 'Session in meta-only mode. Use loadSessionUnifiedAsync() to load from IndexedDB.',
      };
    }
    postLoadWarmCache(entry.id, entry.turns);
    return { success: true, turns: entry.turns, sessionId: entry.id, strategyId: entry.strategyId, snapshot: entry };
  }
  const legacy = useMetricsStore.getState().getSession(sessionId);
  if (!legacy) return { success: false, turns: [], sessionId, error: `Session ${sessionId} not found` };
  const turns = useOrchestrationStore.getState().getSessionTurns(sessionId);
  if (turns.length === 0) {
    return {
      success: false,
      turns: [],
      sessionId,
      error: `No turns found for session ${sessionId}. Session must be migrated to the new SessionSnapshot system.`,
    };
  }
  postLoadWarmCache(sessionId, turns);
  return { success: true, turns, sessionId, strategyId: legacy.strategyId };
}

export async function loadSessionUnifiedAsync(sessionId: string): Promise<UnifiedLoadResult> {
  try {
    const snapshot = await sessionStorageAdapter.loadSnapshot(sessionId);
    const turns = Array.isArray(snapshot?.turns) ? snapshot.turns : [];
    const analyses = Array.isArray(snapshot?.syntheses) ? snapshot.syntheses : [];
    if (snapshot && (turns.length > 0 || analyses.length > 0)) {
      if (turns.length > 0) postLoadWarmCache(sessionId, turns);
      return { success: true, turns, sessionId, strategyId: snapshot.strategyId, snapshot };
    }
    purgeTurnsMiniCache(sessionId);
    return { success: false, turns: [], sessionId, error: `Session ${sessionId} not found in IndexedDB` };
  } catch (error) {
    console.error('[unifiedSessionLoader] Error while loading session:', sessionId, error);
    purgeTurnsMiniCache(sessionId);
    return { success: false, turns: [], sessionId, error: error instanceof Error ? error.message : String(error) };
  }
}

/** Saves, waits for storage, reads back and checks the number of turns. */
export async function saveSessionAndVerify(sessionId: string, snapshot: SessionSnapshot): Promise<void> {
  await useSessionStore.getState().saveSession(snapshot);
  const stored = await sessionStorageAdapter.loadSnapshot(sessionId);
  if (!stored) throw new Error(`Échec de la sauvegarde : session ${sessionId} introuvable après persist`);
  const storedTurns = Array.isArray(stored.turns) ? stored.turns.length : 0;
  const expected = Array.isArray(snapshot.turns) ? snapshot.turns.length : 0;
  if (storedTurns !== expected) {
    throw new Error(`Sauvegarde incomplète : ${storedTurns} tours persistés au lieu de ${expected}`);
  }
  useOrchestrationStore.getState().saveSessionTurns(sessionId, snapshot.turns);
  try {
    if (snapshot.strategyId === 'cross_dialogue_adaptive') useCrossDialogueAdaptiveStore.getState().setTurns(snapshot.turns);
    else if (snapshot.strategyId === 'cross_dialogue') useCrossDialogueStore.getState().setTurns(snapshot.turns);
  } catch (error) {
    console.warn('[saveSessionAndVerify] View store sync failed:', error);
  }
}

export function recalculateSnapshotMetrics(snapshot: SessionSnapshot): SessionSnapshot {
  const totals = { tokens_total: 0, tokens_in: 0, tokens_out: 0, cost_total: 0, latency_total: 0 };
  const tokensPerModel: Record<string, number> = {};
  const costPerModel: Record<string, number> = {};
  const latencyPerModel: Record<string, number> = {};
  const turns = Array.isArray(snapshot.turns) ? snapshot.turns : [];

  const add = (model: string | undefined, tokensIn: unknown, tokensOut: unknown, cost: unknown, latency?: unknown) => {
    const key = model || 'unknown';
    totals.tokens_in += num(tokensIn);
    totals.tokens_out += num(tokensOut);
    totals.tokens_total += num(tokensIn) + num(tokensOut);
    totals.cost_total += num(cost);
    addToMap(tokensPerModel, key, num(tokensIn) + num(tokensOut));
    addToMap(costPerModel, key, num(cost));
    if (latency !== undefined) {
      totals.latency_total += num(latency);
      addToMap(latencyPerModel, key, num(latency));
    }
  };
  for (const step of turns.flatMap((t) => stepsOf(t))) {
    if (step.step_type !== 'generate' || !step.output_payload) continue;
    for (const o of outputsOf(step.output_payload)) add(o.model_id, o.tokens_in, o.tokens_out, o.cost_eur, o.latency_ms ?? 0);
  }
  // Analyses count in the totals but not in the latency.
  const analyses = Array.isArray(snapshot.syntheses) ? snapshot.syntheses : [];
  for (const a of analyses) add(a.model_id, a.tokens_in, a.tokens_out, a.cost_eur);
  // Analyses of removed turns leave the list; their cost stays in the totals.
  const turnIndexes = new Set(turns.map((t) => t.turn_index));
  const syntheses = analyses.filter((a) => turnIndexes.has(a.turn_index));

  return {
    ...snapshot,
    ...totals,
    turnCount: countDebateTurns(turns),
    tokens_per_model: tokensPerModel,
    cost_per_model: costPerModel,
    latency_per_model: latencyPerModel,
    ...(snapshot.syntheses !== undefined ? { syntheses } : {}),
  };
}
