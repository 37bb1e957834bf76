// Memory-only stores of the two cross dialogue views. Sessions are saved elsewhere.
import { create } from 'zustand';
import type { Turn } from '@core/service/types';
import type { ModelGenerationOverrides, ModelGenerationParams } from '@core/debate/generationParams';
import type { DebateMode } from '@core/debate/modes';
import type { CrossConfig } from '@core/debate/crossDialogue';
import { emptyCumulativeMetrics, type AdaptiveMetrics, type CumulativeMetrics } from '@core/debate/turnMetrics';
import { registerSessionViewStores } from './sessionViewStores';

/** The configuration a launch stores; the screens' logic builds it. */
export type ViewConfig = CrossConfig;

interface CrossDialogueBaseState {
  config: ViewConfig | null;
  turns: Turn[];
  cumulativeMetrics: CumulativeMetrics;
  isInitializing: boolean;
  isContinuing: boolean;
  lastError: string | null;
  summaryModelId: string | null;
  enableSummary: boolean;
  debateMode: DebateMode;
  activeSessionId: string | null;
  setConfig: (config: ViewConfig | null) => void;
  setTurns: (turns: Turn[]) => void;
  addTurn: (turn: Turn) => void;
  updateCumulativeMetrics: (metrics: CumulativeMetrics) => void;
  setActiveSessionId: (id: string | null) => void;
  setInitializing: (flag: boolean) => void;
  setContinuing: (flag: boolean) => void;
  setError: (error: string | null) => void;
  setSummaryModelId: (id: string | null) => void;
  setEnableSummary: (flag: boolean) => void;
  reset: () => void;
}

export type CrossDialogueState = CrossDialogueBaseState;

export interface CrossDialogueAdaptiveState extends CrossDialogueBaseState {
  adaptiveMetrics: AdaptiveMetrics | null;
  updateAdaptiveMetrics: (metrics: AdaptiveMetrics | null) => void;
  setDebateMode: (mode: DebateMode) => void;
  setModelGenerationParams: (params: ModelGenerationOverrides) => void;
  updateModelGenerationParam: (modelId: string, mode: DebateMode, params: ModelGenerationParams) => void;
  getModelGenerationParams: (modelId: string, mode: DebateMode) => ModelGenerationParams | undefined;
}

export const ADAPTIVE_TURN_CAP = 500;
export const PLAIN_TURN_CAP = 50;

/** Replaces the turn with the same non-negative index in place, else appends. */
export function upsertTurnByIndex(turns: readonly Turn[], turn: Turn): Turn[] {
  const index = turn.turn_index;
  if (typeof index === 'number' && index >= 0) {
    const at = turns.findIndex((t) => t.turn_index === index);
    if (at >= 0) {
      const next = turns.slice();
      next[at] = turn;
      return next;
    }
  }
  return [...turns, turn];
}

function baseInitialState() {
  return {
    config: null,
    turns: [] as Turn[],
    cumulativeMetrics: emptyCumulativeMetrics(),
    isInitializing: false,
    isContinuing: false,
    lastError: null,
    summaryModelId: null,
    enableSummary: true,
    debateMode: 'balanced' as DebateMode,
    activeSessionId: null,
  };
}

type SetFn<S> = (partial: Partial<S> | ((s: S) => Partial<S> | S)) => void;

function baseActions<S extends CrossDialogueBaseState>(set: SetFn<S>, addTurn: (turns: Turn[], turn: Turn) => Turn[]) {
  return {
    setConfig: (config: ViewConfig | null) => set({ config } as Partial<S>),
    setTurns: (turns: Turn[]) => set({ turns } as Partial<S>),
    addTurn: (turn: Turn) => set((s) => ({ turns: addTurn(s.turns, turn) }) as Partial<S>),
    updateCumulativeMetrics: (cumulativeMetrics: CumulativeMetrics) => set({ cumulativeMetrics } as Partial<S>),
    setActiveSessionId: (activeSessionId: string | null) => set({ activeSessionId } as Partial<S>),
    setInitializing: (isInitializing: boolean) => set({ isInitializing } as Partial<S>),
    setContinuing: (isContinuing: boolean) => set({ isContinuing } as Partial<S>),
    setError: (lastError: string | null) => set({ lastError } as Partial<S>),
    setSummaryModelId: (summaryModelId: string | null) => set({ summaryModelId } as Partial<S>),
    setEnableSummary: (enableSummary: boolean) => set({ enableSummary } as Partial<S>),
  };
}

function addAdaptiveTurn(turns: Turn[], turn: Turn): Turn[] {
  const next = upsertTurnByIndex(turns, turn);
  if (next.length >= ADAPTIVE_TURN_CAP * 0.9) {
    console.warn(
      `[crossDialogueAdaptiveStore] Approaching memory cap (${next.length}/${ADAPTIVE_TURN_CAP} turns). Snapshots are saved automatically, but memory usage may increase.`,
    );
  }
  if (next.length > ADAPTIVE_TURN_CAP) {
    const removed = next.length - ADAPTIVE_TURN_CAP;
    console.warn(
      `[crossDialogueAdaptiveStore] Memory cap reached (${next.length} turns). Keeping last ${ADAPTIVE_TURN_CAP} turns. ${removed} older turn(s) removed from memory (already saved in snapshot).`,
    );
    return next.slice(-ADAPTIVE_TURN_CAP);
  }
  return next;
}

export const useCrossDialogueAdaptiveStore = create<CrossDialogueAdaptiveState>()((set, get) => ({
  ...baseInitialState(),
  adaptiveMetrics: null,
  ...baseActions<CrossDialogueAdaptiveState>(set, addAdaptiveTurn),
  updateAdaptiveMetrics: (adaptiveMetrics) => set({ adaptiveMetrics }),
  reset: () => set({ ...baseInitialState(), adaptiveMetrics: null }),
  setDebateMode: (mode) =>
    set((s) => {
      if (s.debateMode === mode && (!s.config || s.config.debateMode === mode)) return s;
      return { debateMode: mode, config: s.config ? { ...s.config, debateMode: mode } : s.config };
    }),
  setModelGenerationParams: (modelGenerationParams) =>
    set((s) => (s.config ? { config: { ...s.config, modelGenerationParams } } : s)),
  updateModelGenerationParam: (modelId, mode, params) =>
    set((s) => {
      if (!s.config) return s;
      const all = s.config.modelGenerationParams ?? {};
      return {
        config: {
          ...s.config,
          modelGenerationParams: { ...all, [modelId]: { ...all[modelId], [mode]: params } },
        },
      };
    }),
  getModelGenerationParams: (modelId, mode) => get().config?.modelGenerationParams?.[modelId]?.[mode],
}));

export const useCrossDialogueStore = create<CrossDialogueState>()((set) => ({
  ...baseInitialState(),
  ...baseActions<CrossDialogueState>(set, (turns, turn) => upsertTurnByIndex(turns, turn).slice(-PLAIN_TURN_CAP)),
  reset: () => set(baseInitialState()),
}));

registerSessionViewStores(useCrossDialogueStore, useCrossDialogueAdaptiveStore);
