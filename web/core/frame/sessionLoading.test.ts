import type { UnifiedLoadResult } from '@core/sessions/types';
import { loadStoredSession } from './sessionLoading';

const turn = { turn_id: 't1' } as never;

function deps(sync: UnifiedLoadResult, asyncResult?: UnifiedLoadResult) {
  return {
    loadSessionUnified: vi.fn(() => sync),
    loadSessionUnifiedAsync: vi.fn(async () => asyncResult ?? sync),
  };
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

test('a meta-only session is loaded from the database and shown with the snapshot strategy', async () => {
  const d = deps(
    { success: false, turns: [], sessionId: 's1', error: 'Session in meta-only mode. Use loadSessionUnifiedAsync()' },
    {
      success: true,
      turns: [turn],
      sessionId: 's1',
      strategyId: 'cross_dialogue',
      snapshot: { strategyId: 'cross_trilogue', strategy_specific_state: { k: 1 } } as never,
    },
  );
  await expect(loadStoredSession('s1', d)).resolves.toEqual({ sessionId: 's1', strategyId: 'cross_trilogue' });
});

test.each([
  ['a failed load', { success: false, turns: [], sessionId: 's1', error: 'not found' }],
  ['a session without turns', { success: true, turns: [], sessionId: 's1', strategyId: 'cross_dialogue' }],
])('%s shows nothing', async (_name, result) => {
  const d = deps(result as UnifiedLoadResult);
  await expect(loadStoredSession('s1', d)).resolves.toBeNull();
  expect(d.loadSessionUnifiedAsync).not.toHaveBeenCalled();
});

test.each([
  ['a strategy this program does not know stays unselected', 'mystery', [turn], null],
  [
    'a session kept without a strategy goes by its turns',
    'unknown',
    [turn, { strategy_id: 'cross_dialogue' }],
    'cross_dialogue',
  ],
  [
    'one whose turns name a strategy in their parameters',
    '',
    [{ strategy_params: { strategy_id: 'cross_trilogue' } }],
    'cross_trilogue',
  ],
  ['one whose turns name none opens in the screen that reads them', 'unknown', [turn], 'cross_dialogue_adaptive'],
])('%s', async (_name, strategyId, turns, shown) => {
  const d = deps({ success: true, turns: turns as never, sessionId: 's2', strategyId });
  await expect(loadStoredSession('s2', d)).resolves.toEqual({ sessionId: 's2', strategyId: shown });
});
