import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { i18n } from '@i18n';
import { useCrossDialogueAdaptiveStore } from '@state/views/crossDialogueStores';
import { useAlternatingDialogueStore } from '@state/views/alternatingStores';
import { OrchestrationLayout } from './OrchestrationLayout';
import { useSessionTopBarSlot, type SessionTopBarSlot } from '@state/frame/sessionTopBar';
import { LEFT_SIDEBAR_PANEL_KEY, LEFT_SIDEBAR_WIDTH_KEY, useUiStore } from '@state/frame/useUiStore';

// The frame is under test here; the cross dialogue screens have tests of their own.
vi.mock('@ui/views/cross/CrossDialogueAdaptiveView', () => ({ default: () => <div data-main-scroll /> }));
vi.mock('@ui/views/cross/CrossDialogueView', () => ({ default: () => <div data-main-scroll /> }));

beforeEach(() => {
  localStorage.clear();
  useUiStore.setState({ leftSidebarOpen: false });
  vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('[]', { status: 200 }));
});
afterEach(async () => {
  vi.restoreAllMocks();
  await i18n.changeLanguage('en-US');
});

test('changing strategy resets the view stores and mounts that strategy', async () => {
  useCrossDialogueAdaptiveStore.setState({ activeSessionId: 's1' });
  useAlternatingDialogueStore.setState({ activeSessionId: 's2', debateMode: 'critical' as never });
  render(<OrchestrationLayout />);
  fireEvent.click(screen.getByRole('combobox', { name: 'Strategy' }));
  const options = screen.getAllByRole('option').map((o) => o.textContent);
  expect(options).toEqual(['Adaptive cross dialogue', 'Cross dialogue', 'Adaptive Cross Trilogue', 'Cross trilogue']);
  fireEvent.click(screen.getByRole('option', { name: 'Cross trilogue' }));
  await waitFor(() => expect(screen.getByRole('main')).toHaveAttribute('data-strategy', 'cross_trilogue'));
  expect(useCrossDialogueAdaptiveStore.getState().activeSessionId).toBeNull();
  expect(useAlternatingDialogueStore.getState()).toMatchObject({ activeSessionId: null, debateMode: 'balanced' });
});

test('the left sidebar toggles between rail and panel and stores its state', () => {
  localStorage.setItem(LEFT_SIDEBAR_WIDTH_KEY, '300');
  render(<OrchestrationLayout />);
  fireEvent.click(screen.getByRole('button', { name: 'History' }));
  expect(screen.getByTestId('left-sidebar-panel')).toHaveStyle({ width: '300px' });
  expect(JSON.parse(localStorage.getItem(LEFT_SIDEBAR_PANEL_KEY)!)).toEqual({ isOpen: true });
  expect(useUiStore.getState().leftSidebarOpen).toBe(true);
  fireEvent.click(screen.getByRole('button', { name: 'Close' }));
  expect(screen.getByTestId('left-sidebar-rail')).toHaveStyle({ width: '48px' });
  expect(JSON.parse(localStorage.getItem(LEFT_SIDEBAR_PANEL_KEY)!)).toEqual({ isOpen: false });
});

test('dragging the panel edge resizes within bounds and stores the width', () => {
  useUiStore.setState({ leftSidebarOpen: true });
  render(<OrchestrationLayout />);
  const handle = screen.getByTestId('left-sidebar-resize');
  fireEvent.pointerDown(handle, { clientX: 384, pointerId: 1 });
  fireEvent.pointerMove(handle, { clientX: 100, pointerId: 1 });
  fireEvent.pointerUp(handle, { pointerId: 1 });
  expect(screen.getByTestId('left-sidebar-panel')).toHaveStyle({ width: '250px' });
  expect(localStorage.getItem(LEFT_SIDEBAR_WIDTH_KEY)).toBe('250');
});

test('the settings sidebar keeps only the active tab and switches the language', async () => {
  render(<OrchestrationLayout />);
  fireEvent.click(screen.getByTestId('settings-toggle'));
  // The sidebar's code, like the German texts below, loads when first needed.
  expect(await screen.findAllByRole('tabpanel', {}, { timeout: 5000 })).toHaveLength(1);
  fireEvent.click(screen.getByRole('tab', { name: /API keys/ }));
  expect(screen.getByRole('tab', { name: /API keys/ })).toHaveAttribute('data-state', 'active');
  expect(screen.queryByRole('radiogroup')).toBeNull();
  fireEvent.click(screen.getByRole('tab', { name: /Language/ }));
  fireEvent.click(screen.getByRole('radio', { name: 'Deutsch' }));
  await waitFor(() => expect(screen.getByRole('tab', { name: /Sprache/ })).toBeInTheDocument(), { timeout: 5000 });
  expect(localStorage.getItem('i18nextLng')).toBe('de');
  expect(document.documentElement.lang).toBe('de');
});

function SlotOwner({ slot }: { slot: SessionTopBarSlot | null }) {
  useSessionTopBarSlot(slot);
  return null;
}

test('the header shows the registered slot and its session-information toggle', async () => {
  const slot: SessionTopBarSlot = {
    strategyIconUrl: '/cross_dialogue.svg',
    strategyTitle: 'strategies:names.cross_dialogue',
    strategyDescription: 'x',
    hasTurns: true,
    hasMetrics: true,
    actionButtons: <button type="button">Save</button>,
  };
  const { rerender } = render(
    <>
      <OrchestrationLayout />
      <SlotOwner slot={slot} />
    </>,
  );
  const bar = screen.getByTestId('session-top-bar');
  expect(bar).toHaveTextContent('Cross dialogue');
  expect(screen.getByRole('button', { name: 'Save' })).toBeInTheDocument();
  // The toggle comes with the settings store, which loads just after the first render.
  const toggle = await screen.findByRole('button', { name: /Session/ });
  expect(toggle).toHaveAttribute('aria-expanded', 'true');
  fireEvent.click(toggle);
  expect(toggle).toHaveAttribute('aria-expanded', 'false');
  rerender(<OrchestrationLayout />);
  expect(screen.getByTestId('session-top-bar')).toBeEmptyDOMElement();
});
