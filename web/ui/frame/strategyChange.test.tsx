import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useAlternatingDialogueStore } from '@state/views/alternatingStores';
import { OrchestrationLayout } from './OrchestrationLayout';

// Views that set up their store when they mount, as a real view does: every
// strategy's entry loads this stand-in, the built screens included.
const settingUpView = vi.hoisted(() => async () => {
  const { useEffect } = await import('react');
  const { useAlternatingDialogueStore } = await import('@state/views/alternatingStores');
  return {
    default: function SettingUpView() {
      useEffect(() => useAlternatingDialogueStore.setState({ activeSessionId: 'set-up-on-mount' }), []);
      return <div data-main-scroll data-testid="setting-up-view" />;
    },
  };
});
vi.mock('@ui/views/StrategyViewPlaceholder', settingUpView);
vi.mock('@ui/views/cross/CrossDialogueView', settingUpView);
vi.mock('@ui/views/cross/CrossDialogueAdaptiveView', settingUpView);
vi.mock('@ui/views/trilogue/CrossTrilogueView', settingUpView);
vi.mock('@ui/views/trilogue/CrossTrilogueAdaptiveView', settingUpView);

// The layout and its sidebars and bar start loading these as they mount; loaded
// here first, none is still loading when the test ends.
beforeAll(() =>
  Promise.all([
    import('@core/frame/sessionLoading'),
    import('@state/sessions/sessionLoaders'),
    import('@state/settings/runKeys'),
    import('@core/service/http'),
    import('@ui/history/HistoryPanel'),
    import('@state/history/sessionActions'),
    import('./RightSidebar'),
    import('./QuestionDialog'),
    import('./FileNotice'),
    import('@ui/kit/SelectList'),
  ]),
);

beforeEach(() => {
  vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('[]', { status: 200 }));
});
afterEach(() => vi.restoreAllMocks());

async function choose(name: string, strategyId: string) {
  fireEvent.click(screen.getByRole('combobox', { name: 'Strategy' }));
  fireEvent.click(screen.getByRole('option', { name }));
  await waitFor(() => expect(screen.getByRole('main')).toHaveAttribute('data-strategy', strategyId));
}

test('a strategy change resets the stores before the new view sets itself up', async () => {
  render(<OrchestrationLayout />);
  await screen.findByTestId('setting-up-view');
  // Both screens loaded once, so that the last change mounts its view in the same commit.
  await choose('Cross trilogue', 'cross_trilogue');
  await screen.findByTestId('setting-up-view');
  await choose('Cross dialogue', 'cross_dialogue');
  await screen.findByTestId('setting-up-view');
  useAlternatingDialogueStore.setState({ activeSessionId: 'left-over' });
  await choose('Cross trilogue', 'cross_trilogue');
  expect(useAlternatingDialogueStore.getState().activeSessionId).toBe('set-up-on-mount');
});
