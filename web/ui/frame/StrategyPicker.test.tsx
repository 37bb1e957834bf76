import { render, screen, waitFor } from '@testing-library/react';
import { act } from 'react';
import { i18n } from '@i18n';
import { useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import { StrategyPicker } from './StrategyPicker';

beforeEach(async () => {
  await i18n.changeLanguage('en-US');
});

test('the picker is disabled while a run is marked as running, once the orchestration store is in', async () => {
  render(<StrategyPicker value="cross_dialogue" onChange={() => {}} />);
  const picker = screen.getByRole('combobox', { name: 'Strategy' });
  expect(picker).toBeEnabled();
  act(() => useOrchestrationStore.setState({ isRunning: true }));
  await waitFor(() => expect(picker).toBeDisabled());
  act(() => useOrchestrationStore.setState({ isRunning: false }));
  // The picker subscribes once the store is in, which may be after it first read it.
  await waitFor(() => expect(picker).toBeEnabled());
});
