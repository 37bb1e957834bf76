import type { UnifiedLoadResult } from '@core/sessions/types';
import { loadStoredSession } from './sessionLoading';

const turn = { turn_id: 't1' } as never;

function deps(sync: UnifiedLoadResult, asyncResult?: UnifiedLoadResult, restoreFails = false) {
  return {
    loadSessionUnified: vi.fn(() => sync),
    loadSessionUnifiedAsync: vi.fn(async () => asyncResult ?? sync),
    restoreSession: vi.fn(async () => {
      if (restoreFails) throw new Error('down');
      return { has_strategy_specific_state: true };
    }),
  };
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

test('a meta-only session is loaded from the database and restored with the snapshot strategy and state', async () => {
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
  expect(d.restoreSession).toHaveBeenCalledWith('s1', 'cross_trilogue', [turn], { k: 1 });
});

test.each([
  ['a failed load', { success: false, turns: [], sessionId: 's1', error: 'not found' }],
  ['a session without turns', { success: true, turns: [], sessionId: 's1', strategyId: 'cross_dialogue' }],
])('%s shows nothing and restores nothing', async (_name, result) => {
  const d = deps(result as UnifiedLoadResult);
  await expect(loadStoredSession('s1', d)).resolves.toBeNull();
  expect(d.loadSessionUnifiedAsync).not.toHaveBeenCalled();
  expect(d.restoreSession).not.toHaveBeenCalled();
});

test('a failed restore on the service does not stop the load; an unknown strategy stays unselected', async () => {
  const d = deps({ success: true, turns: [turn], sessionId: 's2', strategyId: 'mystery' }, undefined, true);
  await expect(loadStoredSession('s2', d)).resolves.toEqual({ sessionId: 's2', strategyId: null });
  expect(d.restoreSession).toHaveBeenCalledWith('s2', 'mystery', [turn], undefined);
});
