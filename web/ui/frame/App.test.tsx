import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App } from './App';
import { ask } from '@state/frame/questions';
import { useUiStore } from '@state/frame/useUiStore';

// The frame is under test here; the default strategy's screen has tests of its own.
vi.mock('@ui/views/cross/CrossDialogueAdaptiveView', () => ({
  default: () => <div data-testid="cross-view-adaptive" />,
}));

function mockService(up: () => boolean) {
  return vi.spyOn(globalThis, 'fetch').mockImplementation(async () => {
    if (!up()) throw new TypeError('Failed to fetch');
    return new Response('[]', { status: 200 });
  });
}

beforeEach(() => {
  sessionStorage.clear();
  useUiStore.setState({
    backendAvailable: null,
    backendRecoveryTick: 0,
    isStartupComplete: false,
    isClosing: false,
    serviceDegraded: null,
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  delete window.__QUILLASTRO_BRIDGE__;
});

test("shows the frame with the strategy picker, the default strategy's screen and the service becoming ready", async () => {
  mockService(() => true);
  render(<App />);
  expect(screen.getByRole('combobox', { name: 'Strategy' })).toHaveTextContent('Adaptive cross dialogue');
  expect(await screen.findByTestId('cross-view-adaptive')).toBeInTheDocument();
  await waitFor(() => expect(screen.getByTestId('service-status')).toHaveAttribute('data-service-state', 'ready'), {
    timeout: 4000,
  });
  expect(screen.getByTestId('service-status')).toHaveTextContent('Local server connected');
});

test('a service whose data folder refuses writes is shown degraded, with its reason', async () => {
  const reason = 'stockage des sessions impossible en écriture (PermissionError: [Errno 13] Permission denied)';
  vi.spyOn(globalThis, 'fetch').mockImplementation(async (input) =>
    String(input).endsWith('/health')
      ? new Response(JSON.stringify({ status: 'degraded', reason }), { status: 200 })
      : new Response('[]', { status: 200 }),
  );
  render(<App />);
  await waitFor(() => expect(screen.getByTestId('service-status')).toHaveAttribute('data-service-state', 'degraded'), {
    timeout: 4000,
  });
  expect(screen.getByRole('alert')).toHaveTextContent('Local server degraded: sessions are not being saved');
  expect(screen.getByRole('alert')).toHaveAttribute('title', reason);
});

test("the header logo is the program's own logo icon, served from the web root", () => {
  mockService(() => true);
  render(<App />);
  const src = screen.getByRole('img', { name: 'Quillastro' }).getAttribute('src')!;
  expect(src).toBe('/logo-quillastro.svg');
  expect(existsSync(join(process.cwd(), 'public', src))).toBe(true);
});

test('an unreachable service shows "checking" through the start-up window, then is reported as down', async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  try {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    mockService(() => false);
    render(<App />);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(screen.getByTestId('service-status')).toHaveAttribute('data-service-state', 'checking');
    expect(screen.queryByText(/not responding/)).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(85_000));
    await waitFor(() => expect(screen.getByTestId('service-status')).toHaveAttribute('data-service-state', 'down'));
    expect(screen.getByRole('alert')).toHaveTextContent('Local server not responding (port 8000)');
  } finally {
    vi.useRealTimers();
  }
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
  await waitFor(() =>
    expect(invoke).toHaveBeenCalledWith(
      'plugin:event|listen',
      expect.objectContaining({ event: 'app-close-requested', handler: 7 }),
    ),
  );
  expect(screen.queryByText('Closing…')).toBeNull();
  // Start-up loads the stored keys; the close itself must call nothing.
  const callsBeforeClose = invoke.mock.calls.length;
  act(() => deliver?.({ event: 'app-close-requested', payload: null }));
  expect(screen.getByRole('alertdialog')).toHaveTextContent('Closing…');
  act(() => deliver?.({ event: 'app-close-requested', payload: null }));
  expect(screen.getAllByRole('alertdialog')).toHaveLength(1);
  expect(invoke.mock.calls.slice(callsBeforeClose).filter(([cmd]) => !String(cmd).startsWith('plugin:event'))).toEqual(
    [],
  );
});

test('a question asked once the frame is up is shown and its answer returned', async () => {
  mockService(() => true);
  render(<App />);
  let answer: Promise<boolean> = Promise.resolve(false);
  act(() => {
    answer = ask({ message: 'Remove the turn?', act: 'Remove', keep: 'Keep' });
  });
  const question = await screen.findByRole('alertdialog', { name: 'Remove the turn?' });
  fireEvent.click(within(question).getByRole('button', { name: 'Remove' }));
  await expect(answer).resolves.toBe(true);
});
