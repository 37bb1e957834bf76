import { act, render, screen, waitFor } from '@testing-library/react';
import { App } from './App';
import { useUiStore } from '@state/frame/useUiStore';

function mockService(up: () => boolean) {
  return vi.spyOn(globalThis, 'fetch').mockImplementation(async () => {
    if (!up()) throw new TypeError('Failed to fetch');
    return new Response('[]', { status: 200 });
  });
}

beforeEach(() => {
  useUiStore.setState({ backendAvailable: null, backendRecoveryTick: 0, isStartupComplete: false, isClosing: false });
});
afterEach(() => {
  vi.restoreAllMocks();
  delete window.__QUILLASTRO_BRIDGE__;
});

test('shows the frame with the strategy picker, a view placeholder and the service becoming ready', async () => {
  mockService(() => true);
  render(<App />);
  expect(screen.getByRole('combobox', { name: 'Strategy' })).toHaveTextContent('Adaptive cross dialogue');
  expect(await screen.findByTestId('strategy-view-placeholder')).toBeInTheDocument();
  await waitFor(() => expect(screen.getByTestId('service-status')).toHaveAttribute('data-service-state', 'ready'), { timeout: 4000 });
  expect(screen.getByTestId('service-status')).toHaveTextContent('Local server connected');
});

test('an unreachable service is reported as down', async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  mockService(() => false);
  render(<App />);
  await waitFor(() => expect(screen.getByTestId('service-status')).toHaveAttribute('data-service-state', 'down'), { timeout: 4000 });
  expect(screen.getByRole('alert')).toHaveTextContent('Local server not responding (port 8000)');
});

test('inside the shell the first close request covers the page; later ones change nothing', async () => {
  mockService(() => true);
  let deliver: ((message: unknown) => void) | undefined;
  const invoke = vi.fn(async (cmd: string) => (cmd === 'plugin:event|listen' ? 1 : null));
  window.__QUILLASTRO_BRIDGE__ = {
    invoke,
    transformCallback: (cb) => {
      deliver = cb;
      return 7;
    },
  };
  render(<App />);
  await waitFor(() => expect(invoke).toHaveBeenCalledWith('plugin:event|listen', expect.objectContaining({ event: 'app-close-requested', handler: 7 })));
  expect(screen.queryByText('Closing…')).toBeNull();
  // Start-up loads the stored keys; the close itself must call nothing.
  const callsBeforeClose = invoke.mock.calls.length;
  act(() => deliver?.({ event: 'app-close-requested', payload: null }));
  expect(screen.getByRole('alertdialog')).toHaveTextContent('Closing…');
  act(() => deliver?.({ event: 'app-close-requested', payload: null }));
  expect(screen.getAllByRole('alertdialog')).toHaveLength(1);
  expect(invoke.mock.calls.slice(callsBeforeClose).filter(([cmd]) => !String(cmd).startsWith('plugin:event'))).toEqual([]);
});
