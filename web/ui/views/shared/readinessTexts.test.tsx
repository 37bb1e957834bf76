import { act, render, screen } from '@testing-library/react';
import i18n from '@i18n';
import { modelCatalogue } from '@core/models/catalogue';
import { useUiStore } from '@state/frame/useUiStore';
import { useSettingsStore } from '@state/settings/settingsStore';
import { SessionReadinessIndicator } from './SessionReadinessIndicator';

beforeEach(() => {
  useSettingsStore.setState({
    models: modelCatalogue.map((m) => ({ ...m })),
    apiKeys: { openai: 'sk-test' },
    isSyncingModels: false,
  });
});
afterEach(async () => {
  delete window.__QUILLASTRO_BRIDGE__;
  await i18n.changeLanguage('en-US');
});

test.each([
  ['fr-FR', 'Préparation de la session'],
  ['en-US', 'Preparing session'],
])('a busy line in %s ends in the animated dots only', async (language, text) => {
  await i18n.changeLanguage(language);
  useUiStore.setState({ backendAvailable: true, isStartupComplete: false });
  render(<SessionReadinessIndicator />);
  // The first frame of the dots is one dot: the text itself brings none.
  expect(screen.getByRole('status')).toHaveTextContent(new RegExp(`^${text}\\.$`));
});

test('in the desktop shell a stopped service points to a restart and to its logs, not to a reload', async () => {
  await i18n.changeLanguage('en-US');
  window.__QUILLASTRO_BRIDGE__ = {
    invoke: vi.fn(async (command: string) =>
      command === 'get_backend_log_paths' ? { log_dir: '/home/u/.local/share/com.quillastro.app/logs' } : null,
    ),
  };
  useUiStore.setState({ backendAvailable: false, isStartupComplete: true });
  render(<SessionReadinessIndicator />);
  await act(async () => {});
  const alert = screen.getByRole('alert');
  expect(alert).toHaveTextContent(
    'The local server is not responding (port 8000). Restart Quillastro to start it again. ' +
      'Its logs are in /home/u/.local/share/com.quillastro.app/logs.',
  );
  expect(alert).not.toHaveTextContent('Reload');
});
