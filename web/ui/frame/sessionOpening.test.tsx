import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { UnifiedLoadResult } from '@core/sessions/types';
import { makeSnapshot } from '@state/sessions/testing';
import { useSessionStore } from '@state/sessions/useSessionStore';
import { useUiStore } from '@state/frame/useUiStore';
import { OrchestrationLayout } from './OrchestrationLayout';

// The screen shows which session the layout hands it; its "New session" does what
// the screens' does at the click: it drops the opening on its way, then resets.
const view = vi.hoisted(() => async () => {
  const { cancelOpening } = await import('@state/frame/sessionOpening');
  return {
    default: function View({
      loadedSessionId,
      onResetSession,
    }: {
      loadedSessionId: string | null;
      onResetSession: () => void;
    }) {
      return (
        <div data-main-scroll data-testid="view" data-loaded={loadedSessionId ?? ''}>
          <button
            type="button"
            onClick={() => {
              cancelOpening();
              onResetSession();
            }}
          >
            New session
          </button>
        </div>
      );
    },
  };
});
vi.mock('@ui/views/cross/CrossDialogueAdaptiveView', view);
vi.mock('@ui/views/cross/CrossDialogueView', view);

// Reading a stored session waits for its gate, when it has one.
const gates = vi.hoisted(() => new Map<string, Promise<void>>());
vi.mock('@state/sessions/sessionLoaders', async (original) => ({
  ...(await original<object>()),
  loadSessionUnified: (sessionId: string): UnifiedLoadResult => ({
    success: false,
    turns: [],
    sessionId,
    error: 'meta-only',
  }),
  loadSessionUnifiedAsync: async (sessionId: string): Promise<UnifiedLoadResult> => {
    await gates.get(sessionId);
    return {
      success: true,
      sessionId,
      strategyId: 'cross_dialogue_adaptive',
      turns: [{ turn_index: 0, strategy_id: 'cross_dialogue_adaptive', cycles: [] }],
    };
  },
}));

function gate(sessionId: string): () => Promise<void> {
  let open!: () => void;
  gates.set(sessionId, new Promise<void>((resolve) => (open = resolve)));
  return async () => {
    await act(async () => {
      open();
      for (let i = 0; i < 20; i += 1) await new Promise((r) => setTimeout(r, 0));
    });
  };
}

beforeEach(() => {
  gates.clear();
  localStorage.clear();
  vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('[]', { status: 200 }));
  useUiStore.setState({ leftSidebarOpen: true });
  useSessionStore.setState({
    sessions: { a: makeSnapshot('a', [], { title: 'Session A' }), b: makeSnapshot('b', [], { title: 'Session B' }) },
  });
});
afterEach(() => vi.restoreAllMocks());

const shown = () => screen.getByTestId('view').getAttribute('data-loaded');
const row = async (title: string) =>
  (await screen.findAllByTestId('history-row-preview', {}, { timeout: 5000 })).find((r) =>
    r.textContent?.includes(title),
  )!;

test.each([
  ['another row clicked after it', async () => fireEvent.click(await row('Session B')), 'b'],
  ['a new session asked for after it', async () => fireEvent.click(screen.getByText('New session')), ''],
])('a session still being opened when %s does not show afterwards', async (_label, after, expected) => {
  render(<OrchestrationLayout />);
  await screen.findByTestId('view');
  const openA = gate('a');
  fireEvent.click(await row('Session A'));
  await after();
  await waitFor(() => expect(shown()).toBe(expected));
  await openA();
  expect(shown()).toBe(expected);
});
