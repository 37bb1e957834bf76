import { create } from 'zustand';
import type { Turn } from '@core/service/types';
import type { ViewConfig } from './crossDialogueStores';
import type { DebateMode } from '@core/debate/modes';
import { emptyCumulativeMetrics, type CumulativeMetrics } from '@core/debate/turnMetrics';
import { registerSessionViewStores } from './sessionViewStores';

export interface AlternatingDialogueState {
  config: ViewConfig | null;
  turns: Turn[];
  cumulativeMetrics: CumulativeMetrics;
  isInitializing: boolean;
  isContinuing: boolean;
  error: string | null;
  summaryModelId: string | null;
  summaryEnabled: boolean;
  debateMode: DebateMode;
  /** The session the view shows, or null. */
  activeSessionId: string | null;
  /** Back to the start state; never fails. */
  reset: () => void;
}

type AlternatingData = Omit<AlternatingDialogueState, 'reset'>;

function startState(): AlternatingData {
  return {
    config: null,
    turns: [],
    cumulativeMetrics: emptyCumulativeMetrics(),
    isInitializing: false,
    isContinuing: false,
    error: null,
    summaryModelId: null,
    summaryEnabled: true,
    debateMode: 'balanced',
    activeSessionId: null,
  };
}

function createAlternatingStore() {
  return create<AlternatingDialogueState>()((set) => ({
    ...startState(),
    reset: () => set(startState()),
  }));
}

/** Memory only: the plain alternating view's state. */
export const useAlternatingDialogueStore = createAlternatingStore();

/** Memory only: the adaptive alternating view's state. */
export const useAlternatingDialogueAdaptiveStore = createAlternatingStore();

registerSessionViewStores(useAlternatingDialogueStore, useAlternatingDialogueAdaptiveStore);
