import { lazy, type ComponentType } from 'react';
import type { StrategyId } from '../service/types';

export interface StrategyViewProps {
  /** The stored session chosen in the history, or null for a fresh session. */
  loadedSessionId: string | null;
  /** Forgets the loaded session; the view then receives null. */
  onResetSession: () => void;
}

type LazyView = ComponentType<StrategyViewProps>;

// One entry per strategy, each loaded on demand; a strategy's screen replaces
// its placeholder here in one line.
const placeholder = () => import('./StrategyViewPlaceholder');

export const strategyViews: Readonly<Record<StrategyId, LazyView>> = {
  cross_dialogue: lazy(placeholder),
  cross_dialogue_adaptive: lazy(placeholder),
  alternating_dialogue: lazy(placeholder),
  alternating_dialogue_adaptive: lazy(placeholder),
  cross_trilogue: lazy(placeholder),
  cross_trilogue_adaptive: lazy(placeholder),
};

export const strategyLoadingKeys: Readonly<Partial<Record<StrategyId, string>>> = {
  cross_trilogue: 'orchestration:loading.crossTrilogue',
  cross_trilogue_adaptive: 'orchestration:loading.crossTrilogueAdaptive',
};
