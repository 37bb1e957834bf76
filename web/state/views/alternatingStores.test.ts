import { useAlternatingDialogueAdaptiveStore, useAlternatingDialogueStore } from './alternatingStores';

test.each([
  ['plain', useAlternatingDialogueStore],
  ['adaptive', useAlternatingDialogueAdaptiveStore],
])('the %s store resets to its start state', (_name, store) => {
  const start = { ...store.getState() };
  store.setState({
    config: { selectedModels: ['a', 'b'] } as never,
    turns: [{ turn_id: 't' } as never],
    cumulativeMetrics: { ...start.cumulativeMetrics, tokens_total_cumulative: 99 },
    isInitializing: true,
    isContinuing: true,
    error: 'x',
    summaryModelId: 'm',
    summaryEnabled: false,
    debateMode: 'critical' as never,
    activeSessionId: 's1',
  });
  store.getState().reset();
  const after = store.getState();
  expect(after).toMatchObject({
    config: null,
    turns: [],
    isInitializing: false,
    isContinuing: false,
    error: null,
    summaryModelId: null,
    summaryEnabled: true,
    debateMode: 'balanced',
    activeSessionId: null,
  });
  expect(Object.values(after.cumulativeMetrics).every((v) => v === 0)).toBe(true);
});

test('the two stores are independent', () => {
  useAlternatingDialogueStore.setState({ activeSessionId: 'p' });
  useAlternatingDialogueAdaptiveStore.getState().reset();
  expect(useAlternatingDialogueStore.getState().activeSessionId).toBe('p');
});
