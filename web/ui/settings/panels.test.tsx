import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import '@i18n';
import i18n from '@i18n';
import { modelCatalogue } from '@core/models/catalogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { useUiStore } from '@state/frame/useUiStore';
import { ModelsSettingsPanel, deriveModelAvailability, selectionWithSlot } from './ModelsPanel';
import { SynthesisTemperatureEditor } from './SynthesisTemperatureEditor';
import { ApiKeysSection } from './ApiKeysPanel';
import type { SynthesisGenerationParams } from '@core/debate/generationParams';

const catalogue = () => modelCatalogue.map((m) => ({ ...m }));
const { validateApiKey, syncAvailableModels } = useSettingsStore.getState();

beforeEach(async () => {
  await i18n.changeLanguage('en-US');
  localStorage.clear();
  useSettingsStore.setState({
    models: catalogue(),
    apiKeys: {},
    apiKeysValidation: {},
    apiKeyStorageFailed: {},
    selectedOrchestrationModels: [],
    defaultSynthesisModelId: null,
    synthesisGenerationParams: {},
    isSyncingModels: false,
    validateApiKey,
    syncAvailableModels,
  });
  useUiStore.setState({ backendAvailable: true });
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('models panel rules', () => {
  it('without keys only the local model is available and an earlier selection is unavailable', () => {
    const a = deriveModelAvailability(catalogue(), {}, ['gpt-4o', 'gemma3:4b'], null);
    expect(a.available.map((m) => m.id)).toEqual(['gemma3:4b']);
    expect(a.unavailableSelection).toEqual(['gpt-4o']);
    expect(a.temperatureModels).toEqual(['gemma3:4b']);
    expect(deriveModelAvailability(catalogue(), {}, [], 'claude-opus-4-8').temperatureModels).toEqual([
      'claude-opus-4-8',
    ]);
  });

  it.each([
    [['', '', ''], 0, 'm1', ['m1']],
    [['m1', '', ''], 1, 'm2', ['m1', 'm2']],
    [['m1', '', ''], 2, 'm3', ['m1', 'm3']],
    [['m1', 'm2', 'm3'], 1, 'm4', ['m1', 'm4', 'm3']],
  ])('slots %j, slot %i <- %s', (slots, slot, id, expected) => {
    expect(selectionWithSlot(slots, slot, id)).toEqual(expected);
  });

  it('cuts a stored selection of four to three and lists the unavailable ones', () => {
    useSettingsStore.setState({ selectedOrchestrationModels: ['gpt-4o', 'grok-4', 'gemma3:4b', 'qwen-max'] });
    render(<ModelsSettingsPanel />);
    expect(useSettingsStore.getState().selectedOrchestrationModels).toEqual(['gpt-4o', 'grok-4', 'gemma3:4b']);
    const box = screen.getByText('2 selected models are unavailable:').closest('[role="alert"]') as HTMLElement;
    expect(within(box).getByText('GPT-4o, Grok 4')).toBeInTheDocument();
    fireEvent.click(within(box).getByText('Remove unavailable'));
    expect(useSettingsStore.getState().selectedOrchestrationModels).toEqual(['gemma3:4b']);
    expect(screen.getByText('At least 2 models required')).toBeInTheDocument();
  });

  it('picks models into slots through the picker', () => {
    useSettingsStore.setState({ apiKeys: { openai: 'sk-1' } });
    render(<ModelsSettingsPanel />);
    const pick = (letter: string, id: string) => {
      const slot = document.querySelector(`[data-slot="${letter}"]`) as HTMLElement;
      fireEvent.click(within(slot).getByRole('button', { expanded: false }));
      fireEvent.click(document.querySelector(`[role="listbox"] [data-model-id="${id}"]`) as HTMLElement);
    };
    pick('A', 'gpt-4o');
    pick('C', 'gemma3:4b');
    expect(useSettingsStore.getState().selectedOrchestrationModels).toEqual(['gpt-4o', 'gemma3:4b']);
  });
});

describe('SynthesisTemperatureEditor', () => {
  function renderEditor(modelIds: string[]) {
    let params: SynthesisGenerationParams = {};
    const set = vi.fn((next: SynthesisGenerationParams) => (params = next));
    const view = render(
      <SynthesisTemperatureEditor
        modelIds={modelIds}
        synthesisGenerationParams={{}}
        setSynthesisGenerationParams={set}
        showGenerationParams
        setShowGenerationParams={() => undefined}
        getModelDisplayName={(id) => id}
      />,
    );
    return { view, set, params: () => params };
  }

  it.each([
    ['claude-3-haiku', '1.5', 1],
    ['mistral-large-latest', '1.2', 0.7],
    ['gpt-4o', '1.9', 1.9],
    ['gpt-4o', '-1', 0],
  ])('%s stores %s as %s', (model, typed, stored) => {
    const { set, params } = renderEditor([model]);
    const field = screen.getByLabelText(`${model} – Tension mapping`);
    fireEvent.change(field, { target: { value: typed } });
    expect(set).toHaveBeenCalledTimes(1);
    expect(params()[model]?.disagreements).toEqual({ temperature: stored });
  });

  it('an emptied field stores nothing and shows the value again on leaving', () => {
    const { set } = renderEditor(['gpt-4o']);
    const field = screen.getByLabelText('gpt-4o – Meta-analysis') as HTMLInputElement;
    expect(field.value).toBe('0.4');
    fireEvent.change(field, { target: { value: '' } });
    expect(set).not.toHaveBeenCalled();
    fireEvent.blur(field);
    expect(field.value).toBe('0.4');
  });

  it('locks the fields of a model with an imposed temperature', () => {
    renderEditor(['claude-sonnet-4-6']);
    const fields = screen.getAllByRole('spinbutton') as HTMLInputElement[];
    expect(fields).toHaveLength(6);
    expect(fields.every((f) => f.disabled && f.value === '1')).toBe(true);
    expect(screen.getByText('Locked')).toBeInTheDocument();
  });
});

describe('ApiKeysSection', () => {
  it('warns about the prefix from the first character and drops a valid badge on edit', () => {
    useSettingsStore.setState({
      apiKeys: { openai: 'sk-good' },
      apiKeysValidation: { openai: { isValid: true, validatedAt: 'now' } },
    });
    render(<ApiKeysSection />);
    const row = document.querySelector('[data-provider="openai"]') as HTMLElement;
    expect(within(row).getByText('Valid')).toBeInTheDocument();
    fireEvent.change(within(row).getByLabelText('OpenAI'), { target: { value: 'x' } });
    expect(within(row).getByTestId('prefix-warning')).toHaveTextContent('Key should start with "sk-"');
    expect(within(row).queryByText('Valid')).toBeNull();
    expect(useSettingsStore.getState().apiKeysValidation.openai).toBeUndefined();
    fireEvent.change(within(row).getByLabelText('OpenAI'), { target: { value: '' } });
    expect(within(row).getByText('Not configured')).toBeInTheDocument();
  });

  it('a service failure during a test is not shown as an invalid key', async () => {
    const { KeyValidationUnavailableError } = await import('@state/settings/settingsStore');
    useSettingsStore.setState({
      apiKeys: { mistral: 'm-1' },
      validateApiKey: async () => {
        throw new KeyValidationUnavailableError('timeout (backend did not respond in time)', 'timeout');
      },
    });
    render(<ApiKeysSection />);
    const row = document.querySelector('[data-provider="mistral"]') as HTMLElement;
    await act(async () => fireEvent.click(within(row).getByText('Validate')));
    expect(within(row).queryByText('Invalid')).toBeNull();
    expect(within(row).getByRole('alert')).toHaveTextContent('could not be tested');
  });

  // The library's own text (English, whatever the language) goes to the log only.
  it.each([
    ['timeout', 'de', 'Die Antwort hat zu lange gedauert'],
    ['service', 'fr-FR', "le serveur local n'a pas répondu"],
    ['provider', 'en-US', 'the provider could not be reached or answered with an error'],
  ] as const)('a %s failure is shown by its translated class in %s', async (failure, language, text) => {
    const { KeyValidationUnavailableError } = await import('@state/settings/settingsStore');
    const raw = 'httpx.ConnectError: [Errno 111] Connection refused';
    await i18n.changeLanguage(language);
    useSettingsStore.setState({
      apiKeys: { mistral: 'm-1' },
      validateApiKey: async () => {
        throw new KeyValidationUnavailableError(raw, failure);
      },
    });
    render(<ApiKeysSection />);
    const row = document.querySelector('[data-provider="mistral"]') as HTMLElement;
    await act(async () =>
      fireEvent.click(within(row).getByRole('button', { name: i18n.t('common:actions.validate') })),
    );
    const line = within(row).getByRole('alert');
    expect(line).toHaveTextContent(text);
    expect(line.textContent).not.toContain('Errno');
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('mistral'), raw);
  });

  it('an unreachable server points to the log folder inside the shell, not to a guide', async () => {
    const { LocalBackendUnreachableError } = await import('@core/service/address');
    window.__QUILLASTRO_BRIDGE__ = {
      invoke: async (command: string) =>
        command === 'get_backend_log_paths' ? { logDir: '/home/u/.local/share/com.quillastro.app/logs' } : null,
    };
    try {
      useSettingsStore.setState({
        apiKeys: { mistral: 'm-1' },
        validateApiKey: async () => {
          throw new LocalBackendUnreachableError();
        },
      });
      render(<ApiKeysSection />);
      const row = document.querySelector('[data-provider="mistral"]') as HTMLElement;
      await act(async () => fireEvent.click(within(row).getByText('Validate')));
      expect(within(row).getByRole('alert')).toHaveTextContent('restart Quillastro');
      expect(within(row).getByRole('alert').textContent).not.toMatch(/guide/i);
      expect(await within(row).findByTestId('log-folder')).toHaveTextContent(
        '/home/u/.local/share/com.quillastro.app/logs',
      );
      fireEvent.change(within(row).getByLabelText('Mistral'), { target: { value: 'm-2' } });
      expect(within(row).queryByTestId('log-folder')).toBeNull();
    } finally {
      delete window.__QUILLASTRO_BRIDGE__;
    }
  });

  it("the warning lines use the program's icon, not an emoji", () => {
    useSettingsStore.setState({ apiKeys: { openai: 'x', google: 'g' }, apiKeyStorageFailed: { google: true } });
    render(<ApiKeysSection />);
    for (const line of [screen.getByTestId('prefix-warning'), screen.getByTestId('key-not-stored')]) {
      expect(line.textContent).not.toMatch(/\p{Extended_Pictographic}/u);
      expect(line.querySelector('svg')).not.toBeNull();
    }
  });

  it('a key edited while its test runs keeps no result from that test', async () => {
    let answer: (valid: boolean) => void = () => undefined;
    useSettingsStore.setState({
      apiKeys: { deepseek: 'sk-good' },
      validateApiKey: () => new Promise<boolean>((r) => (answer = r)),
    });
    render(<ApiKeysSection />);
    const row = document.querySelector('[data-provider="deepseek"]') as HTMLElement;
    fireEvent.click(within(row).getByText('Validate'));
    fireEvent.change(within(row).getByLabelText('DeepSeek'), { target: { value: 'sk-goodX' } });
    await act(async () => answer(true));
    expect(within(row).queryByText('Valid')).toBeNull();
    expect(within(row).getByText('Validate')).toBeEnabled();
  });

  it('tells the user when a key could not be stored', () => {
    useSettingsStore.setState({ apiKeys: { google: 'g' }, apiKeyStorageFailed: { google: true } });
    render(<ApiKeysSection />);
    expect(screen.getByTestId('key-not-stored')).toHaveTextContent('could not be saved');
  });

  it('reports a failed cache reset instead of success', async () => {
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => undefined);
    useSettingsStore.setState({
      apiKeys: { openai: 'sk-1' },
      syncAvailableModels: async () => {
        throw new Error('No provider model list could be fetched');
      },
    });
    render(<ApiKeysSection />);
    await act(async () =>
      fireEvent.click(screen.getByLabelText('Reset the key tests and synchronize the models again')),
    );
    expect(alert).toHaveBeenCalledWith('Error: No provider model list could be fetched');
    expect(useSettingsStore.getState().apiKeys).toEqual({ openai: 'sk-1' });
  });

  it('shows the unreachable state outside the shell without diagnostics', () => {
    useUiStore.setState({ backendAvailable: false });
    render(<ApiKeysSection />);
    expect(screen.getByTestId('backend-down')).toHaveTextContent('Local server unavailable');
    expect(screen.queryByText('Show diagnostics')).toBeNull();
  });
});
