import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useAlternatingDialogueStore } from '../views/alternating/alternatingStores';
import { OrchestrationLayout } from './OrchestrationLayout';

// Views that set up their store when they mount, as a real view does.
vi.mock('./strategyViews', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./strategyViews')>();
  const { useEffect } = await import('react');
  const { useAlternatingDialogueStore: store } = await import('../views/alternating/alternatingStores');
  function SettingUpView() {
    useEffect(() => store.setState({ activeSessionId: 'set-up-on-mount' }), []);
    return <div data-main-scroll />;
  }
  const views = Object.fromEntries(Object.keys(actual.strategyViews).map((id) => [id, SettingUpView]));
  return { ...actual, strategyViews: views };
});

beforeEach(() => {
  vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('[]', { status: 200 }));
});
afterEach(() => vi.restoreAllMocks());

test('a strategy change resets the stores before the new view sets itself up', async () => {
  render(<OrchestrationLayout />);
  useAlternatingDialogueStore.setState({ activeSessionId: 'left-over' });
  fireEvent.click(screen.getByRole('combobox', { name: 'Strategy' }));
  fireEvent.click(screen.getByRole('option', { name: 'Cross trilogue' }));
  await waitFor(() => expect(screen.getByRole('main')).toHaveAttribute('data-strategy', 'cross_trilogue'));
  expect(useAlternatingDialogueStore.getState().activeSessionId).toBe('set-up-on-mount');
});
