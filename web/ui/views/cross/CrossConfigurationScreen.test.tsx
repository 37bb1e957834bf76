import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { adaptiveVariant, plainVariant, type CrossVariant } from '@core/debate/crossDialogue';
import { modelCatalogue } from '@core/models/catalogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { createCrossSession, type CrossSession } from '@state/views/session/crossDialogue';
import { defaultSessionDeps } from '@state/views/session/deps';
import { CrossConfigurationScreen } from './CrossConfigurationScreen';

let session: CrossSession;

function show(variant: CrossVariant = adaptiveVariant, models: string[] = ['gpt-4o', 'claude-opus-4-8']) {
  session = createCrossSession(variant, { ...defaultSessionDeps(), runStream: vi.fn() });
  session.setForm({ selectedModels: models });
  render(<CrossConfigurationScreen session={session} />);
  return session;
}

function openAdvanced() {
  fireEvent.click(screen.getByTestId('cross-advanced-open'));
  return screen.getByTestId('cross-advanced-dialog');
}

/** Types into a number field and leaves it, as a user does. */
function typeInto(field: HTMLElement, value: string) {
  fireEvent.change(field, { target: { value } });
  fireEvent.blur(field);
}

beforeEach(() => {
  useSettingsStore.setState({
    models: modelCatalogue.map((m) => ({ ...m, enabled: true })),
    apiKeys: { openai: 'k', anthropic: 'k', google: 'k' },
    selectedOrchestrationModels: [],
    isSyncingModels: false,
  });
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  session?.dispose();
  vi.restoreAllMocks();
});

test('one model: the second-model hint, and launch stays disabled', () => {
  show(adaptiveVariant, ['gpt-4o']);
  fireEvent.change(screen.getByTestId('cross-subject'), { target: { value: 'A subject' } });
  expect(screen.getByTestId('cross-select-second')).toBeInTheDocument();
  expect(screen.getByTestId('cross-launch')).toBeDisabled();
  act(() => session.setForm({ selectedModels: ['gpt-4o', 'claude-opus-4-8'] }));
  expect(screen.getByTestId('cross-launch')).toBeEnabled();
});

test('the model chosen in one slot is absent from the other slot', () => {
  show();
  fireEvent.click(within(screen.getByTestId('cross-slot-B')).getByRole('button'));
  const offered = screen.getAllByRole('option').map((o) => o.getAttribute('data-model-id'));
  expect(offered).not.toContain('gpt-4o');
  expect(offered).toContain('claude-opus-4-8');
});

test('reset empties both slots and sets "balanced"; the saved pair is unchanged', () => {
  useSettingsStore.setState({ selectedOrchestrationModels: ['gpt-4o', 'claude-opus-4-8'] });
  show();
  act(() => session.setDebateMode('critical'));
  fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
  expect(session.store.getState().form).toMatchObject({ selectedModels: [], debateMode: 'balanced' });
  expect(useSettingsStore.getState().selectedOrchestrationModels).toEqual(['gpt-4o', 'claude-opus-4-8']);
});

test('choosing the two slots keeps the third model the user saved for wider debates', () => {
  useSettingsStore.setState({ selectedOrchestrationModels: ['gpt-4o', 'claude-opus-4-8', 'mistral-large-latest'] });
  show();
  fireEvent.click(within(screen.getByTestId('cross-slot-B')).getByRole('button'));
  fireEvent.click(screen.getByRole('option', { name: /GPT-4o mini/ }));
  expect(useSettingsStore.getState().selectedOrchestrationModels).toEqual([
    'gpt-4o',
    'gpt-4o-mini',
    'mistral-large-latest',
  ]);
  expect(session.store.getState().form.selectedModels).toEqual(['gpt-4o', 'gpt-4o-mini']);
});

test.each<[string, string, string, number]>([
  ['summary length 5000', 'cross-summary-tokens', '5000', 2000],
  ['summary length "abc"', 'cross-summary-tokens', 'abc', 800],
  ['input tokens 0', 'cross-input-tokens', '0', 3000],
  ['input tokens 20000, kept within the field', 'cross-input-tokens', '20000', 10000],
  ['output tokens empty', 'cross-output-tokens', '', 1000],
])('advanced dialog: %s', (_case, field, typed, stored) => {
  show();
  const dialog = openAdvanced();
  typeInto(within(dialog).getByTestId(field), typed);
  const form = session.store.getState().form;
  const value = {
    'cross-summary-tokens': form.maxSummaryTokens,
    'cross-input-tokens': form.maxInputTokens,
    'cross-output-tokens': form.maxOutputTokens,
  }[field];
  expect(value).toBe(stored);
});

test('the plain screen reads an unreadable input limit as 2000 and has no temperature block', () => {
  show(plainVariant);
  const dialog = openAdvanced();
  typeInto(within(dialog).getByTestId('cross-input-tokens'), 'x');
  expect(session.store.getState().form.maxInputTokens).toBe(2000);
  expect(within(dialog).queryByTestId('cross-temperature-table')).toBeNull();
});

test('temperature cells: 0 is a temperature, an emptied cell gives the default back', () => {
  show();
  const dialog = openAdvanced();
  fireEvent.click(within(within(dialog).getByTestId('cross-temperature-table')).getAllByRole('button')[0]);
  const cell = within(dialog).getByTestId('cross-temperature-gpt-4o-critical');
  typeInto(cell, '0');
  expect(session.store.getState().form.generationOverrides['gpt-4o']?.critical?.temperature).toBe(0);
  expect(cell).toHaveValue(0);
  typeInto(cell, '');
  expect(session.store.getState().form.generationOverrides['gpt-4o']?.critical?.temperature).toBeUndefined();
  expect(cell).toHaveValue(0.3);
});

test.each<[string, boolean, boolean]>([
  ['gpt-4o', false, false],
  ['gemini-2.5-pro', true, false],
  ['gemini-3-pro', true, true],
])('temperature table rows for %s: top-P %s, thinking %s', (model, topP, thinking) => {
  show(adaptiveVariant, [model, 'claude-opus-4-8']);
  const dialog = openAdvanced();
  fireEvent.click(within(within(dialog).getByTestId('cross-temperature-table')).getAllByRole('button')[0]);
  const block = within(dialog).getByTestId(`cross-temperature-${model}`);
  expect(within(block).queryByText('Top-P') !== null).toBe(topP);
  expect(within(block).queryByText('Thinking level') !== null).toBe(thinking);
});

test('a model chosen in slot B while A is empty stays in B; A then completes the pair in slot order', () => {
  show(adaptiveVariant, []);
  const pick = (slot: 'A' | 'B', model: string) => {
    fireEvent.click(within(screen.getByTestId(`cross-slot-${slot}`)).getByRole('button'));
    fireEvent.click(document.querySelector(`[role=option][data-model-id='${model}']`) as HTMLElement);
  };
  pick('B', 'claude-opus-4-8');
  const shown = (slot: 'A' | 'B') => within(screen.getByTestId(`cross-slot-${slot}`)).getByRole('button').textContent;
  expect(shown('B')).toMatch(/Opus/i);
  expect(shown('A')).not.toMatch(/Opus/i);
  expect(session.store.getState().form.selectedModels).toEqual(['claude-opus-4-8']);
  pick('A', 'gpt-4o');
  expect(session.store.getState().form.selectedModels).toEqual(['gpt-4o', 'claude-opus-4-8']);
});

test('emptying a temperature cell keeps the top-P of that model and mode', () => {
  const model = 'gemini-3-pro';
  show(adaptiveVariant, [model, 'gpt-4o']);
  const dialog = openAdvanced();
  fireEvent.click(within(within(dialog).getByTestId('cross-temperature-table')).getAllByRole('button')[0]);
  typeInto(within(dialog).getByRole('spinbutton', { name: `${model} critical top-p` }), '0.8');
  const cell = within(dialog).getByTestId(`cross-temperature-${model}-critical`);
  typeInto(cell, '1.2');
  typeInto(cell, '');
  const critical = session.store.getState().form.generationOverrides[model]?.critical;
  expect(critical).toMatchObject({ topP: 0.8 });
  expect(critical?.temperature).toBeUndefined();
  // The table's temperature applies again and is shown.
  expect(cell).toHaveValue(0.3);
});
