import { fireEvent, render, screen } from '@testing-library/react';
import { i18n } from '@i18n';
import { modelCatalogue } from '@core/models/catalogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { onSettingsTabRequest } from '@ui/frame/settingsRequest';
import { ModelPicker } from './ModelPicker';

afterEach(() => useSettingsStore.setState({ apiKeys: {} }));

test.each([
  ['no model offered', [] as typeof modelCatalogue, {}],
  ['models without a key', modelCatalogue.filter((m) => m.provider === 'openai'), {}],
])('%s: the list says no model can run and leads to the API keys', async (_case, models, apiKeys) => {
  await i18n.changeLanguage('en-US');
  useSettingsStore.setState({ apiKeys });
  const asked: string[] = [];
  const stop = onSettingsTabRequest((tab) => asked.push(tab));
  render(<ModelPicker models={models} value={null} onValueChange={() => {}} includeOllama={false} />);
  fireEvent.click(screen.getByRole('button', { expanded: false }));
  expect(screen.getByTestId('model-picker-no-model')).toHaveTextContent(
    'No model can run yet: add the API key of a provider to use its models.',
  );
  fireEvent.click(screen.getByRole('button', { name: 'Open the API keys' }));
  expect(asked).toEqual(['api-keys']);
  expect(screen.queryByRole('listbox')).toBeNull();
  stop();
});

test('with a usable model the list has no such note', () => {
  useSettingsStore.setState({ apiKeys: { openai: 'sk' } });
  render(
    <ModelPicker
      models={modelCatalogue.filter((m) => m.provider === 'openai')}
      value={null}
      onValueChange={() => {}}
    />,
  );
  fireEvent.click(screen.getByRole('button', { expanded: false }));
  expect(screen.queryByTestId('model-picker-no-model')).toBeNull();
});
