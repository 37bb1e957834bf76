import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { i18n } from '@i18n';
import { modelCatalogue } from '@core/models/catalogue';
import type { Turn } from '@core/service/types';
import { useSettingsStore } from '@state/settings/settingsStore';
import { TrilogueView } from './TrilogueView';

const collect = vi.hoisted(() => vi.fn());
vi.mock('@state/settings/runKeys', async (original) => ({ ...(await original<object>()), collectRunApiKeys: collect }));
const stream = vi.hoisted(() => vi.fn());
vi.mock('@core/service/stream', async (original) => ({
  ...(await original<object>()),
  runOrchestrationStream: stream,
}));
// Each answer drawn is noted: a cell not drawn again is not noted.
const drawn = vi.hoisted(() => [] as string[]);
vi.mock('@ui/views/shared/MarkdownText', async (original) => ({
  ...(await original<object>()),
  MarkdownText: ({ text }: { text: string }) => {
    drawn.push(text);
    return <p>{text}</p>;
  },
}));

const MODELS = ['gpt-4o', 'gpt-4o-mini', 'claude-opus-4-8'];
const firstTurn: Turn = {
  turn_index: 0,
  strategy_id: 'cross_trilogue',
  strategy_params: { action: 'initial' },
  cycles: [
    {
      index: 0,
      steps: MODELS.map((model) => ({
        step_type: 'generate',
        executor: 'llm',
        model_ids: [model],
        prompt_frame_id: null,
        output_payload: { outputs: [{ model_id: model, response_text: `${model} first` }] },
      })),
    },
  ],
};

beforeEach(async () => {
  await i18n.changeLanguage('en-US');
  useSettingsStore.setState({
    models: modelCatalogue.map((m) => ({ ...m, enabled: true })),
    selectedOrchestrationModels: MODELS,
    isSyncingModels: false,
  });
  collect.mockResolvedValue({ apiKeys: { openai: 'k', anthropic: 'k' }, missingLabels: [] });
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1400 });
});
afterEach(() => vi.restoreAllMocks());

test('an answer streaming in draws its own cell only, not the answers of the turns before', async () => {
  let answer: (response: object) => void = () => undefined;
  stream
    .mockImplementationOnce(async (_request, _answer, onComplete: (result: object) => void) =>
      onComplete({ turn: firstTurn }),
    )
    .mockImplementationOnce(async (_request, onAnswer: (response: object) => void) => {
      answer = onAnswer;
      await new Promise(() => undefined);
    });
  render(<TrilogueView variant="plain" loadedSessionId={null} onResetSession={vi.fn()} />);
  fireEvent.change(screen.getByTestId('trilogue-subject'), { target: { value: 'A subject' } });
  fireEvent.click(screen.getByTestId('trilogue-launch'));
  await waitFor(() => expect(screen.getByTestId('trilogue-continue')).toBeEnabled());
  fireEvent.click(screen.getByTestId('trilogue-continue'));
  await waitFor(() => expect(stream).toHaveBeenCalledTimes(2));

  for (const model of MODELS) {
    drawn.length = 0;
    act(() => answer({ model_id: model, response_text: `${model} second`, cost_eur: 0 }));
    expect(drawn.filter((text) => text.endsWith('first'))).toEqual([]);
    expect(drawn).toContain(`${model} second`);
  }
  expect(screen.getAllByText(/first$/)).toHaveLength(3);
});
