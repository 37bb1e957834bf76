// What a long history costs: "show more" draws the new rows only, dates and
// figures come from formatters built once, and opening a session the store holds
// stores nothing.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { i18n } from '@i18n';
import { useMetricsStore } from '@state/sessions/useMetricsStore';
import { useSessionStore } from '@state/sessions/useSessionStore';
import { makeTurn } from '@state/sessions/testing';
import { SessionHistory } from './SessionHistory';
import { entry, props } from './testing';

const drawn: string[] = [];
vi.mock('./SessionHistoryItem', async (original) => {
  const module = await original<typeof import('./SessionHistoryItem')>();
  return {
    ...module,
    SessionHistoryItem: (props: Parameters<typeof module.SessionHistoryItem>[0]) => {
      drawn.push(props.session.id);
      return module.SessionHistoryItem(props);
    },
  };
});

vi.setConfig({ testTimeout: 30_000 });

beforeEach(async () => {
  localStorage.clear();
  drawn.length = 0;
  useMetricsStore.setState({ sessions: [] });
  await i18n.changeLanguage('en-US');
});
afterEach(() => vi.restoreAllMocks());

test('"show more" draws the five new rows, not those shown already; the dates need two formatters in all', () => {
  useSessionStore.setState({
    sessions: Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`s${i}`, entry(i)])),
  });
  const Real = Intl.DateTimeFormat;
  let built = 0;
  vi.spyOn(Intl, 'DateTimeFormat').mockImplementation(function (...args: ConstructorParameters<typeof Real>) {
    built += 1;
    return new Real(...args);
  } as never);
  const p = props();
  const { rerender } = render(<SessionHistory {...p} />);
  for (let click = 0; click < 11; click += 1) fireEvent.click(screen.getByTestId('history-show-more'));
  // Newest first, past the first group of rows too.
  expect(screen.getAllByTestId('history-row').map((row) => row.dataset.sessionId)).toEqual(
    Array.from({ length: 60 }, (_, i) => `s${59 - i}`),
  );
  expect(drawn).toHaveLength(60);
  expect(new Set(drawn).size).toBe(60);
  expect(built).toBeLessThanOrEqual(2);
  // Selecting a row of the first group draws that row only.
  rerender(<SessionHistory {...p} selectedSessionId="s58" />);
  expect(drawn.slice(60)).toEqual(['s58']);
  expect(screen.getAllByTestId('history-row')[1]).toHaveAttribute('aria-current', 'true');
});

test('the next five rows are drawn ahead, hidden and not listed, once the list is idle; "show more" shows those very rows', async () => {
  useSessionStore.setState({
    sessions: Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`s${i}`, entry(i)])),
  });
  const { container } = render(<SessionHistory {...props()} />);
  const row = (id: string) => container.querySelector<HTMLElement>(`[data-session-id="${id}"]`);
  const ahead = await vi.waitFor(() => row('s6') ?? Promise.reject(new Error('not drawn ahead')));
  expect(ahead).not.toBeVisible();
  expect(screen.getAllByTestId('history-row')).toHaveLength(5);
  expect(screen.getByTestId('history-show-more')).toHaveTextContent('(7)');

  fireEvent.click(screen.getByTestId('history-show-more'));
  expect(screen.getAllByTestId('history-row')).toHaveLength(10);
  expect(row('s6')).toBe(ahead);
  expect(ahead).toBeVisible();
  // The last two come ahead in turn, and the pager goes once they are shown.
  await vi.waitFor(() => expect(row('s0')).not.toBeNull());
  fireEvent.click(screen.getByTestId('history-show-more'));
  expect(screen.getAllByTestId('history-row').map((r) => r.dataset.sessionId)).toEqual(
    Array.from({ length: 12 }, (_, i) => `s${11 - i}`),
  );
  expect(screen.queryByTestId('history-show-more')).toBeNull();
});

test('the list and the header count build the rows once between them', async () => {
  const { HistoryHeader } = await import('./HistoryHeader');
  useSessionStore.setState({
    sessions: Object.fromEntries(Array.from({ length: 8 }, (_, i) => [`s${i}`, entry(i)])),
  });
  const listed = vi.spyOn(useSessionStore.getState(), 'getAllSessions');
  render(
    <>
      <HistoryHeader importing={false} onImport={() => {}} />
      <SessionHistory {...props()} />
    </>,
  );
  expect(screen.getByTestId('history-session-count')).toHaveTextContent('8 sessions');
  expect(listed).toHaveBeenCalledTimes(1);
});

test('a session the store holds, opened from its row, is not stored again', async () => {
  useSessionStore.setState({ sessions: {} });
  await useSessionStore.getState().saveSession(entry(1, { turns: [makeTurn(0), makeTurn(1)] }));
  const save = vi.spyOn(useSessionStore.getState(), 'saveSession');
  const p = props();
  render(<SessionHistory {...p} />);
  await act(async () => fireEvent.click(screen.getByTestId('history-row-preview')));
  await vi.waitFor(() => expect(p.onLoadSession).toHaveBeenCalledWith('s1'));
  expect(save).not.toHaveBeenCalled();
});
