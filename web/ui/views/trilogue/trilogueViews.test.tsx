import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { i18n } from '@i18n';
import { modelCatalogue } from '@core/models/catalogue';
import type { Turn, TurnStep } from '@core/service/types';
import { buildItemLookup, triloguePivot } from '@core/trilogue/pivot';
import { useSettingsStore } from '@state/settings/settingsStore';
import { TrilogueConfigurationPanel } from './TrilogueConfigurationPanel';
import { TrilogueModelCell, TrilogueTurnRow } from './TrilogueRows';
import { TrilogueTabbedLayout } from './TrilogueTabbedLayout';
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
vi.mock('@ui/views/shared/MarkdownText', async (original) => {
  const real = await original<typeof import('@ui/views/shared/MarkdownText')>();
  return {
    ...real,
    MarkdownText: (props: { text: string }) => {
      drawn.push(props.text);
      return <real.MarkdownText {...props} />;
    },
  };
});

const MODELS = ['gpt-4o', 'gpt-4o-mini', 'claude-opus-4-8'];

function step(model: string, output: Record<string, unknown>): TurnStep {
  return {
    step_type: 'generate',
    executor: 'llm',
    model_ids: [model],
    prompt_frame_id: null,
    output_payload: { outputs: [{ model_id: model, ...output }] },
  };
}

function turn(index: number, params: Turn['strategy_params'], outputs: Record<string, Record<string, unknown>>): Turn {
  return {
    turn_index: index,
    strategy_id: 'cross_trilogue_adaptive',
    strategy_params: params,
    cycles: [{ index: 0, steps: MODELS.map((m) => step(m, outputs[m] ?? { response_text: `${m} says ${index}` })) }],
  };
}

beforeEach(async () => {
  await i18n.changeLanguage('en-US');
  useSettingsStore.setState({
    models: modelCatalogue.map((m) => ({ ...m, enabled: true })),
    selectedOrchestrationModels: [],
    isSyncingModels: false,
  });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(async () => {
  vi.restoreAllMocks();
  await i18n.changeLanguage('fr-FR');
});

function row(t: Turn) {
  const pivot = triloguePivot([t], MODELS);
  render(
    <TrilogueTurnRow
      turnIndex={t.turn_index ?? 0}
      modelIds={pivot.model_ids}
      getItem={buildItemLookup(pivot)}
      getModelDisplayName={(id) => id}
      turn={t}
      highlightedTurnIndex={null}
    />,
  );
}

describe('TrilogueTurnRow', () => {
  test.each([
    [
      'the initial turn shows no mode badge even with a debate mode',
      0,
      { action: 'initial', debate_mode: 'critical' },
      'Initial turn',
      null,
    ],
    [
      'a focused turn shows Focus instead of its mode',
      2,
      { action: 'continue', debate_mode: 'critical', intervention_focus_only: true },
      /Cross turn #?2/,
      'Mode : Focus',
    ],
    [
      'a cross turn shows its debate mode',
      1,
      { action: 'continue', debate_mode: 'critical' },
      /Cross turn #?1/,
      'Mode : Critical',
    ],
  ] as const)('%s', (_name, index, params, title, badge) => {
    row(turn(index, params, {}));
    expect(screen.getByText(title)).toBeInTheDocument();
    if (badge) expect(screen.getByTestId('trilogue-mode-badge')).toHaveTextContent(badge);
    else expect(screen.queryByTestId('trilogue-mode-badge')).toBeNull();
  });

  test('an error item shows its error, a streaming item its spinner', () => {
    row(
      turn(
        1,
        { action: 'continue' },
        { 'gpt-4o': { error: 'Quota exceeded' }, 'gpt-4o-mini': { streaming: true, response_text: '' } },
      ),
    );
    expect(screen.getByTestId('trilogue-cell-error')).toHaveTextContent('Quota exceeded');
    const cells = screen.getAllByTestId('trilogue-cell');
    expect(cells.map((c) => c.dataset.status)).toEqual(['error', 'streaming', 'ok']);
  });
});

describe('TrilogueModelCell', () => {
  test('a streaming answer whose provider is being switched shows both names and the notice', () => {
    const item = {
      turn_index: 1,
      status: 'streaming' as const,
      response_text: '',
      error_message: null,
      is_quota_error: false,
      trilogue_meta: null,
      created_at: null,
    };
    render(
      <TrilogueModelCell
        item={item}
        modelName="gpt-4o"
        highlightedTurnIndex={null}
        getModelDisplayName={(id) => id}
        fallbackInfo={{ fromModel: 'gpt-4o', toModel: 'gpt-4o-mini', reason: 'rate limit' }}
      />,
    );
    expect(screen.getByText('gpt-4o')).toHaveClass('line-through');
    expect(screen.getByText('gpt-4o-mini')).toBeInTheDocument();
    expect(screen.getByTestId('trilogue-fallback')).toBeInTheDocument();
  });

  test.each([
    [{ tokens_in: 0, tokens_out: 0 }, '0 tokens (0 in / 0 out)'],
    [{ tokens_in: 1200, tokens_out: 300, cost_eur: 0.0123 }, /1,500 tokens \(1,200 in \/ 300 out\) \| €0\.0123/],
    [{ latency_ms: 40 }, null],
  ])('metrics %j', (metrics, expected) => {
    const item = {
      turn_index: 0,
      status: 'ok' as const,
      response_text: 'Hi',
      error_message: null,
      is_quota_error: false,
      trilogue_meta: null,
      created_at: null,
      metrics,
    };
    const { container } = render(
      <TrilogueModelCell item={item} modelName="m" highlightedTurnIndex={null} getModelDisplayName={(id) => id} />,
    );
    if (expected === null) expect(container.textContent).not.toContain('tokens');
    else expect(container.textContent).toMatch(expected);
  });
});

describe('TrilogueTabbedLayout', () => {
  test('one tab per model with its error count; a tab shows that model in every turn', async () => {
    const turns = [
      turn(0, { action: 'initial' }, { 'gpt-4o-mini': { error: 'boom' } }),
      turn(1, { action: 'continue' }, { 'gpt-4o-mini': { error: 'boom' } }),
    ];
    const pivot = triloguePivot(turns, MODELS);
    render(
      <TrilogueTabbedLayout
        modelIds={pivot.model_ids}
        displayTimeline={turns}
        getItemForTurn={buildItemLookup(pivot)}
        getModelDisplayName={(id) => id}
        onTurnClick={() => undefined}
        highlightedTurnIndex={null}
        modelFallbacks={{}}
      />,
    );
    const tabs = screen.getAllByTestId('trilogue-tab');
    expect(tabs).toHaveLength(3);
    expect(within(tabs[1]).getByTestId('trilogue-tab-errors')).toHaveTextContent('2');
    // The Markdown module loads with the first answer shown.
    expect(await screen.findByText('gpt-4o says 1', {}, { timeout: 5000 })).toBeInTheDocument();
    fireEvent.click(tabs[2]);
    expect(screen.getByText('claude-opus-4-8 says 0')).toBeInTheDocument();
    expect(screen.queryByText('gpt-4o says 1')).toBeNull();
  });
});

describe('TrilogueConfigurationPanel', () => {
  const showView = (variant: 'plain' | 'adaptive') =>
    render(<TrilogueView variant={variant} loadedSessionId={null} onResetSession={vi.fn()} />);

  test('missing keys show their error and leave the panel ready to launch again', async () => {
    collect.mockResolvedValue({ apiKeys: {}, missingLabels: ['OpenAI'] });
    useSettingsStore.setState({ selectedOrchestrationModels: MODELS });
    showView('plain');
    fireEvent.change(screen.getByTestId('trilogue-subject'), { target: { value: 'A subject' } });
    fireEvent.click(screen.getByTestId('trilogue-launch'));
    await waitFor(() => expect(screen.getByTestId('trilogue-panel-error')).toHaveTextContent('OpenAI'));
    expect(stream).not.toHaveBeenCalled();
    expect(screen.getByTestId('trilogue-launch')).toBeEnabled();
  });

  test('a failed first turn shows its message and keeps the entries', async () => {
    collect.mockResolvedValue({ apiKeys: { openai: 'k' }, missingLabels: [] });
    stream.mockImplementation(async (_request, _answer, _complete, onError: (text: string) => void) =>
      onError('Model failed'),
    );
    useSettingsStore.setState({ selectedOrchestrationModels: MODELS });
    showView('adaptive');
    fireEvent.change(screen.getByTestId('trilogue-subject'), { target: { value: 'Kept subject' } });
    fireEvent.click(screen.getByTestId('trilogue-launch'));
    await waitFor(() => expect(screen.getByTestId('trilogue-panel-error')).toHaveTextContent('Model failed'));
    expect(stream).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('trilogue-subject')).toHaveValue('Kept subject');
  });

  test('the adaptive panel leaves the screen once the first answers stream in', async () => {
    collect.mockResolvedValue({ apiKeys: { openai: 'k' }, missingLabels: [] });
    stream.mockImplementation(async (_request, onAnswer: (answer: object) => void) =>
      onAnswer({ model_id: MODELS[0], response_text: 'First streamed answer', cost_eur: 0 }),
    );
    useSettingsStore.setState({ selectedOrchestrationModels: MODELS });
    showView('adaptive');
    fireEvent.change(screen.getByTestId('trilogue-subject'), { target: { value: 'A subject' } });
    fireEvent.click(screen.getByTestId('trilogue-launch'));
    await waitFor(() => expect(screen.getByText('First streamed answer')).toBeVisible());
    expect(screen.getByTestId('trilogue-panel-adaptive')).not.toBeVisible();
  });

  test.each(['plain', 'adaptive'] as const)(
    'the %s analysis list names the chosen model whenever one is chosen, also after a sync drops it',
    async (variant) => {
      collect.mockResolvedValue({ apiKeys: { openai: 'k' }, missingLabels: [] });
      const strategy = variant === 'plain' ? 'cross_trilogue' : 'cross_trilogue_adaptive';
      let index = 0;
      stream.mockReset();
      stream.mockImplementation(async (_request, _answer, onComplete: (result: object) => void) =>
        onComplete({
          turn: { ...turn(index, { action: index++ ? 'continue' : 'initial' }, {}), strategy_id: strategy },
        }),
      );
      useSettingsStore.setState({ selectedOrchestrationModels: MODELS });
      // Narrow: the adaptive view shows its compact card, with the same list as the plain one.
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: variant === 'plain' ? 1400 : 700 });
      showView(variant);
      fireEvent.change(screen.getByTestId('trilogue-subject'), { target: { value: 'A subject' } });
      fireEvent.click(screen.getByTestId('trilogue-launch'));
      await waitFor(() => expect(screen.getByTestId('trilogue-continue')).toBeEnabled());
      if (variant === 'adaptive') {
        fireEvent.click(screen.getByTestId('trilogue-continue'));
        await waitFor(() => expect(stream).toHaveBeenCalledTimes(2));
      }
      const list = () =>
        within(screen.getByTestId('trilogue-analysis-section')).getByRole('combobox', { name: 'Select a model…' });
      const generate = () => screen.getByTestId('trilogue-analyse');
      const shown = async () => {
        await waitFor(() => expect(generate()).toBeEnabled());
        expect(list()).not.toHaveTextContent('Select a model…');
        return list().textContent;
      };
      const first = await shown();
      // A sync without the chosen model's provider takes it out of the list.
      const chosen = useSettingsStore.getState().models.find((m) => first?.startsWith(m.name));
      expect(chosen).toBeDefined();
      useSettingsStore.setState({
        models: useSettingsStore.getState().models.filter((m) => m.provider !== chosen?.provider),
      });
      expect(await shown()).not.toBe(first);
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1024 });
    },
  );

  test('an answer streaming in draws its own cell only, not the answers of the turns before', async () => {
    collect.mockResolvedValue({ apiKeys: { openai: 'k', anthropic: 'k' }, missingLabels: [] });
    let answer: (response: object) => void = () => undefined;
    stream.mockReset();
    stream
      .mockImplementationOnce(async (_request, _answer, onComplete: (result: object) => void) =>
        onComplete({ turn: { ...turn(0, { action: 'initial' }, {}), strategy_id: 'cross_trilogue' } }),
      )
      .mockImplementationOnce(async (_request, onAnswer: (response: object) => void) => {
        answer = onAnswer;
        await new Promise(() => undefined);
      });
    useSettingsStore.setState({ selectedOrchestrationModels: MODELS });
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1400 });
    showView('plain');
    fireEvent.change(screen.getByTestId('trilogue-subject'), { target: { value: 'A subject' } });
    fireEvent.click(screen.getByTestId('trilogue-launch'));
    await waitFor(() => expect(screen.getByTestId('trilogue-continue')).toBeEnabled());
    fireEvent.click(screen.getByTestId('trilogue-continue'));
    await waitFor(() => expect(stream).toHaveBeenCalledTimes(2));

    for (const model of MODELS) {
      drawn.length = 0;
      act(() => answer({ model_id: model, response_text: `${model} streams`, cost_eur: 0 }));
      expect(drawn.filter((text) => text.endsWith('says 0'))).toEqual([]);
      expect(drawn).toContain(`${model} streams`);
    }
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1024 });
  });

  test('choosing None in the summary list switches the summary off', () => {
    useSettingsStore.setState({ selectedOrchestrationModels: MODELS });
    render(<TrilogueConfigurationPanel variant="plain" launching={false} error={null} onLaunch={vi.fn()} />);
    fireEvent.click(screen.getByTestId('trilogue-advanced'));
    const dialog = screen.getByTestId('trilogue-advanced-dialog');
    expect(within(dialog).getByTestId('trilogue-summary-switch')).toBeChecked();
    fireEvent.click(within(dialog).getByRole('combobox', { name: /summary model/i }));
    fireEvent.click(screen.getByRole('option', { name: 'None (disable automatic summaries)' }));
    expect(within(dialog).getByTestId('trilogue-summary-switch')).not.toBeChecked();
  });
});
