import { act, fireEvent, render, screen } from '@testing-library/react';
import i18n from '@i18n';
import { modelCatalogue } from '@core/models/catalogue';
import * as localModelServer from '@core/service/localModelServer';
import { emptyCumulativeMetrics } from '@core/debate/turnMetrics';
import { useUiStore } from '@state/frame/useUiStore';
import { useSettingsStore } from '@state/settings/settingsStore';
import { DebateModeSelector } from './DebateModeSelector';
import { RouterRecommendationsPanel } from './RouterRecommendationsPanel';
import { SessionMetricsPanel } from './SessionMetricsPanel';
import { SessionReadinessIndicator, forgetLocalModelServerAnswer } from './SessionReadinessIndicator';
import { SessionInfoLine } from './SessionInfoLine';
import { SessionStickyHeader } from './SessionStickyHeader';
import { Switch } from './Switch';
import { SynthesisModesTooltipContent } from './SynthesisModesTooltipContent';
import { SynthesisTemperatureInline } from './SynthesisTemperatureInline';

const catalogue = () => modelCatalogue.map((m) => ({ ...m }));

beforeEach(async () => {
  await i18n.changeLanguage('en-US');
  forgetLocalModelServerAnswer();
  useSettingsStore.setState({
    models: catalogue(),
    apiKeys: { openai: 'sk-test' },
    isSyncingModels: false,
    sessionInfoLineOpen: true,
  });
  useUiStore.setState({ backendAvailable: true, isStartupComplete: true });
});
afterEach(() => vi.restoreAllMocks());

describe('SessionReadinessIndicator', () => {
  const state = () => screen.getByText((_, el) => !!el?.hasAttribute('data-readiness')).getAttribute('data-readiness');

  it('follows the stores without a reload', () => {
    useUiStore.setState({ backendAvailable: null });
    useSettingsStore.setState({ models: [] });
    render(<SessionReadinessIndicator />);
    expect(state()).toBe('checkingBackend');
    act(() => useUiStore.setState({ backendAvailable: false }));
    expect(state()).toBe('backendDown');
    expect(screen.getByRole('alert')).toHaveTextContent('Reload');
    act(() => useUiStore.setState({ backendAvailable: true }));
    act(() => useSettingsStore.setState({ models: catalogue().filter((m) => m.provider === 'openai') }));
    expect(screen.getByRole('status', { name: 'Ready for the session' })).toBeInTheDocument();
    act(() => useSettingsStore.setState({ models: catalogue().map((m) => ({ ...m, enabled: false })) }));
    expect(state()).toBe('needModels');
    expect(screen.getByText('No model enabled — API keys or Ollama')).toBeInTheDocument();
  });

  it('with no key at all, asks the local model server before saying ready', async () => {
    useSettingsStore.setState({ apiKeys: {} });
    const probe = vi.spyOn(localModelServer, 'probeLocalModelServer').mockResolvedValue(false);
    render(<SessionReadinessIndicator variant="strategyHeader" />);
    expect(state()).toBe('preparing');
    await act(async () => {});
    expect(probe).toHaveBeenCalledTimes(1);
    expect(state()).toBe('needModels');

    forgetLocalModelServerAnswer();
    probe.mockResolvedValue(true);
    act(() => useUiStore.getState().incrementBackendRecoveryTick());
    await act(async () => {});
    expect(state()).toBe('ready');
  });

  it('cycles the dots every 400 ms only while busy', () => {
    vi.useFakeTimers();
    try {
      useUiStore.setState({ isStartupComplete: false });
      const { container } = render(<SessionReadinessIndicator />);
      const dots = () => container.querySelector('[aria-hidden="true"].inline-block')?.textContent;
      const seen = [dots()];
      for (let i = 0; i < 5; i += 1) {
        act(() => vi.advanceTimersByTime(400));
        seen.push(dots());
      }
      expect(seen).toEqual(['.', '..', '...', '', '.', '.']);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('Switch', () => {
  it.each([
    [false, false, [true]],
    [true, false, [false]],
    [false, true, []],
  ])('checked %s, disabled %s: a click reports %j', (checked, disabled, calls) => {
    const onChange = vi.fn();
    render(<Switch checked={checked} disabled={disabled} onCheckedChange={onChange} aria-label="s" />);
    const button = screen.getByRole('switch', { name: 's' });
    expect(button).toHaveAttribute('aria-checked', String(checked));
    fireEvent.click(button);
    expect(onChange.mock.calls.map((c) => c[0])).toEqual(calls);
  });

  it('is named Switch', () => {
    expect(Switch.displayName).toBe('Switch');
  });
});

describe('SynthesisTemperatureInline', () => {
  it('a provider-fixed temperature is shown locked', () => {
    render(<SynthesisTemperatureInline modelId="gpt-5.5" mode="balanced" onSessionParamsChange={vi.fn()} />);
    const field = screen.getByRole('spinbutton');
    expect(field).toHaveValue(1);
    expect(field).toBeDisabled();
    expect(field).toHaveAttribute('readonly');
  });

  it('a stored session temperature above the model maximum is shown bounded', () => {
    render(
      <SynthesisTemperatureInline
        modelId="mistral-large-latest"
        mode="balanced"
        sessionParams={{ 'mistral-large-latest': { balanced: { temperature: 0.9 } } }}
        onSessionParamsChange={vi.fn()}
      />,
    );
    expect(screen.getByRole('spinbutton', { name: 'Analysis temperature' })).toHaveValue(0.7);
  });

  it('typing stores a bounded number in the session map only; emptying keeps the value', () => {
    const onChange = vi.fn();
    const session = { 'gpt-4o': { meta: { temperature: 0.3 } }, other: { balanced: { temperature: 0.2 } } };
    render(
      <SynthesisTemperatureInline
        modelId="gpt-4o"
        mode="balanced"
        sessionParams={session}
        onSessionParamsChange={onChange}
      />,
    );
    const field = screen.getByRole('spinbutton');
    fireEvent.change(field, { target: { value: '3' } });
    expect(onChange).toHaveBeenLastCalledWith({
      'gpt-4o': { meta: { temperature: 0.3 }, balanced: { temperature: 2 } },
      other: { balanced: { temperature: 0.2 } },
    });
    onChange.mockClear();
    fireEvent.change(field, { target: { value: '' } });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.blur(field);
    expect(field).toHaveValue(0.4);
  });

  it('shows nothing without a model', () => {
    const { container } = render(
      <SynthesisTemperatureInline modelId={null} mode="balanced" onSessionParamsChange={vi.fn()} />,
    );
    expect(container).toBeEmptyDOMElement();
  });
});

describe('selectors and tooltips', () => {
  it('a debate mode outside the five shows the balanced icon', () => {
    const { container } = render(
      <DebateModeSelector
        value="furious"
        onValueChange={vi.fn()}
        label="Mode"
        tooltipTitle="Modes"
        tooltipModes={[]}
      />,
    );
    expect(container.querySelector('img')).toHaveAttribute('src', '/balanced.svg');
  });

  it.each([
    [
      'no icon: no icon row',
      [
        { name: 'a', description: 'x' },
        { name: 'b', description: 'y' },
      ],
      [],
    ],
    [
      'one icon: every column, fallback where missing',
      [
        { name: 'a', description: 'x', icon: '/meta_analysis.svg' },
        { name: 'b', description: 'y' },
      ],
      ['/meta_analysis.svg', '/synthese_analyse.svg'],
    ],
  ])('analysis modes tooltip, %s', (_label, modes, icons) => {
    const { container } = render(<SynthesisModesTooltipContent title="Modes" modes={modes} footer="note" />);
    expect([...container.querySelectorAll('[data-mode-icon]')].map((e) => e.getAttribute('data-mode-icon'))).toEqual(
      icons,
    );
    expect(screen.getByText('note')).toBeInTheDocument();
  });
});

describe('header and information line', () => {
  const header = (hasMetrics: boolean) => (
    <SessionStickyHeader
      strategyIconUrl="/x.svg"
      strategyTitle="Cross dialogue"
      strategyDescription="line one\nline two"
      hasTurns
      hasMetrics={hasMetrics}
      sessionInfoChildren={<span>3 turns</span>}
    />
  );

  it('without metrics shows neither the toggle nor the line', () => {
    render(header(false));
    expect(screen.queryByRole('button', { name: /Session/ })).toBeNull();
    expect(screen.queryByText('3 turns')).toBeNull();
  });

  it('the toggle hides the line in the header and in the information line alike', () => {
    render(
      <>
        {header(true)}
        <SessionInfoLine strategyTitle="Trilogue" hasTurns hasMetrics sessionInfoChildren={<span>other facts</span>} />
      </>,
    );
    expect(screen.getByText('3 turns')).toBeInTheDocument();
    expect(screen.getByText('other facts')).toBeInTheDocument();
    const toggle = screen.getByRole('button', { name: /Session/ });
    expect(toggle).toHaveAttribute('aria-expanded', 'true');
    fireEvent.click(toggle);
    expect(useSettingsStore.getState().sessionInfoLineOpen).toBe(false);
    expect(screen.queryByText('3 turns')).toBeNull();
    expect(screen.queryByText('other facts')).toBeNull();
  });
});

describe('SessionMetricsPanel', () => {
  const metrics = {
    ...emptyCumulativeMetrics(),
    tokens_total_cumulative: 1500,
    tokens_in_cumulative: 1000,
    tokens_out_cumulative: 500,
    cost_eur_cumulative_models: 0.02,
    tokens_in_cumulative_models: 1000,
    tokens_out_cumulative_models: 500,
  };
  const point = (turn: number) => ({
    turn,
    tokens_total_cumulative: turn * 100,
    cost_eur_cumulative: turn / 100,
    cost_per_model: {},
    cost_eur_cumulative_summaries: 0,
    cost_eur_cumulative_syntheses: 0,
  });

  it('is absent with 0 tokens', () => {
    const { container } = render(<SessionMetricsPanel cumulativeMetrics={emptyCumulativeMetrics()} />);
    expect(container).toBeEmptyDOMElement();
  });

  it.each([
    [[point(1)], false],
    [[point(1), point(2)], true],
  ])('with %# evolution points shows the charts: %s', (points, charts) => {
    render(
      <SessionMetricsPanel
        cumulativeMetrics={metrics}
        tokensPerModel={{ 'gpt-4o': 900, 'claude-sonnet-4-6': 600 }}
        tokensInPerModel={{ 'gpt-4o': 600 }}
        tokensOutPerModel={{ 'gpt-4o': 300 }}
        costPerModel={{ 'gpt-4o': 0.012 }}
        evolutionData={points}
      />,
    );
    expect(screen.getByTestId('session-metrics-summary').textContent).toBe(
      '1,500 tokens (1,000 tokens in / 500 tokens out) · Total: €0.0200',
    );
    expect(!!screen.queryByTestId('tokens-chart')).toBe(charts);
    expect(!!screen.queryByTestId('cost-chart')).toBe(charts);
    const rows = [...screen.getByTestId('session-metrics-table').querySelectorAll('tbody tr')].map((r) =>
      r.getAttribute('data-row'),
    );
    expect(rows).toEqual(['models', 'model-gpt-4o', 'model-claude-sonnet-4-6', 'total']);
    const claude = screen.getByTestId('session-metrics-table').querySelector('[data-row="model-claude-sonnet-4-6"]');
    expect([...(claude?.querySelectorAll('td') ?? [])].map((c) => c.textContent)).toEqual([
      'Claude 4.6 Sonnet',
      '€0.0000',
      '—',
      '—',
      '600',
    ]);
  });
});

describe('RouterRecommendationsPanel', () => {
  const rec = { turn_index: 2, recommended_level: 0.75, previous_level: 0.5, reasoning: 'Sharper now', timestamp: 0 };

  it('shows the level, the increase and the differing current divergence', () => {
    render(
      <RouterRecommendationsPanel
        recommendations={[rec]}
        baseDivergence={0.5}
        currentDivergence={0.5}
        onResetToBase={vi.fn()}
        onOverridePillar={vi.fn()}
      />,
    );
    const panel = screen.getByTestId('router-recommendations-panel');
    expect(panel.querySelector('[data-level]')?.textContent).toBe('COMBATIVE');
    expect(screen.getByTestId('router-change').textContent).toBe('Augmentation de 0.25 (+25%)');
    expect(screen.getByTestId('router-current').textContent).toBe(
      'Divergence actuelle: 0.50 (MODERATE_CRITIC)(diffère de la recommandation)',
    );
    // current equals base: no reset button
    expect(screen.queryByText(/Réinitialiser/)).toBeNull();
    expect(screen.getByRole('button', { name: '0.5' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('is absent without recommendations', () => {
    const { container } = render(
      <RouterRecommendationsPanel recommendations={[]} baseDivergence={0.5} currentDivergence={0.5} />,
    );
    expect(container).toBeEmptyDOMElement();
  });
});
