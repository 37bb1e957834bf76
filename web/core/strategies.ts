import type { StrategyId } from '@core/service/types';

export type { StrategyId };

export const STRATEGY_IDS: readonly StrategyId[] = Object.freeze([
  'cross_dialogue',
  'cross_dialogue_adaptive',
  'alternating_dialogue',
  'alternating_dialogue_adaptive',
  'cross_trilogue',
  'cross_trilogue_adaptive',
]);

export const DEFAULT_STRATEGY_ID: StrategyId = 'cross_dialogue_adaptive';

/** The strategy of a session that an earlier version kept without one. */
export const LEGACY_STRATEGY_ID = 'unknown';

/** The alternating strategies keep their ids and stores but have no screen in this program. */
export const PICKER_STRATEGY_IDS: readonly StrategyId[] = Object.freeze([
  'cross_dialogue_adaptive',
  'cross_dialogue',
  'cross_trilogue_adaptive',
  'cross_trilogue',
]);

export const STRATEGY_ICON_URLS: Readonly<Record<StrategyId, string>> = Object.freeze({
  cross_dialogue: '/cross_dialogue.svg',
  cross_dialogue_adaptive: '/adaptive_cross_dialogue.svg',
  alternating_dialogue: '/alternating_dialogue.svg',
  alternating_dialogue_adaptive: '/adaptive_alternating_dialogue.svg',
  cross_trilogue: '/cross_trilogue.svg',
  cross_trilogue_adaptive: '/adaptive_trilogue.svg',
});

export function isStrategyId(value: unknown): value is StrategyId {
  return typeof value === 'string' && (STRATEGY_IDS as readonly string[]).includes(value);
}
