import type { Turn } from '@core/service/types';
import { useCrossDialogueAdaptiveStore, useCrossDialogueStore, type ViewConfig } from './crossDialogueStores';

const t = (turn_index?: number, id = ''): Turn => ({ turn_index, turn_id: id, cycles: [] });
const config: ViewConfig = {
  selectedModels: ['a'],
  systemPrompts: {},
  maxInputTokensPerModel: 1,
  maxOutputTokensPerModel: 1,
  initialPrompt: '',
  summaryModelId: null,
  enableSummary: true,
  maxSummaryTokens: 1,
  debateMode: 'balanced',
  anonymizationEnabled: false,
  synthesisAnonymizationEnabled: false,
};

beforeEach(() => {
  useCrossDialogueAdaptiveStore.getState().reset();
  useCrossDialogueStore.getState().reset();
  vi.restoreAllMocks();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

test('the adaptive store keeps 500 turns after the 501st and warns on the way', () => {
  const store = useCrossDialogueAdaptiveStore;
  store.getState().setTurns(Array.from({ length: 500 }, (_, i) => t(i)));
  store.getState().addTurn(t(500));
  expect(store.getState().turns).toHaveLength(500);
  expect(store.getState().turns[0].turn_index).toBe(1);
  expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('Approaching memory cap (501/500 turns)'));
  expect(console.warn).toHaveBeenCalledWith(
    expect.stringContaining('Memory cap reached (501 turns). Keeping last 500 turns. 1 older turn(s)'),
  );
});

test.each([
  ['adaptive', useCrossDialogueAdaptiveStore],
  ['plain', useCrossDialogueStore],
])('%s store: same index replaces in place, no index appends', (_name, store) => {
  store.getState().addTurn(t(0, 'first'));
  store.getState().addTurn(t(1));
  store.getState().addTurn(t(0, 'second'));
  store.getState().addTurn(t(undefined));
  store.getState().addTurn(t(undefined));
  expect(store.getState().turns.map((x) => x.turn_id)).toEqual(['second', '', '', '']);
});

test('the plain store keeps the last 50, but setTurns keeps all until the next addTurn', () => {
  const store = useCrossDialogueStore;
  store.getState().setTurns(Array.from({ length: 80 }, (_, i) => t(i)));
  expect(store.getState().turns).toHaveLength(80);
  store.getState().addTurn(t(80));
  expect(store.getState().turns.map((x) => x.turn_index)).toEqual(Array.from({ length: 50 }, (_, i) => i + 31));
});

test('setDebateMode with the current mode leaves the state object unchanged', () => {
  const store = useCrossDialogueAdaptiveStore;
  store.getState().setConfig(config);
  const before = store.getState();
  store.getState().setDebateMode('balanced');
  expect(store.getState()).toBe(before);
  store.getState().setDebateMode('critical');
  expect(store.getState()).toMatchObject({ debateMode: 'critical', config: { debateMode: 'critical' } });
});

test('generation parameter overrides per model and mode', () => {
  const store = useCrossDialogueAdaptiveStore;
  store.getState().updateModelGenerationParam('a', 'critical', { temperature: 0.1 });
  expect(store.getState().config).toBeNull();
  store.getState().setConfig(config);
  store.getState().updateModelGenerationParam('a', 'critical', { temperature: 0.1 });
  store.getState().updateModelGenerationParam('a', 'balanced', { temperature: 0.4 });
  expect(store.getState().getModelGenerationParams('a', 'critical')).toEqual({ temperature: 0.1 });
  expect(store.getState().getModelGenerationParams('a', 'convergent')).toBeUndefined();
  store.getState().setModelGenerationParams({});
  expect(store.getState().getModelGenerationParams('a', 'critical')).toBeUndefined();
});

test('reset brings every field back', () => {
  const store = useCrossDialogueAdaptiveStore;
  store.setState({ turns: [t(1)], isContinuing: true, lastError: 'x', activeSessionId: 's', enableSummary: false });
  store.getState().reset();
  expect(store.getState()).toMatchObject({
    turns: [],
    isContinuing: false,
    lastError: null,
    activeSessionId: null,
    enableSummary: true,
    debateMode: 'balanced',
    adaptiveMetrics: null,
    config: null,
  });
});
