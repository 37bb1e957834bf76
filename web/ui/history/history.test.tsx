import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { i18n } from '@i18n';
import { useMetricsStore } from '@state/sessions/useMetricsStore';
import { useSessionStore } from '@state/sessions/useSessionStore';
import { makeTurn } from '@state/sessions/testing';
import { sessionStorageAdapter } from '@core/sessions/sessionStorageAdapter';
import { QuestionDialog } from '@ui/frame/QuestionDialog';
import { ExportMenu } from '@ui/views/shared/ExportMenu';
import type { SessionSnapshot } from '@core/sessions/types';
import { SessionHistory } from './SessionHistory';
import { entry, props } from './testing';
import { gaugeAlert, gaugeColor } from './StorageCard';

// Each test loads the stores afresh (or renders the panel), which takes seconds on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

function stores(count: number, extra: Partial<SessionSnapshot> = {}) {
  useSessionStore.setState({
    sessions: Object.fromEntries(Array.from({ length: count }, (_, i) => [`s${i}`, entry(i, extra)])),
  });
}

beforeEach(async () => {
  localStorage.clear();
  useMetricsStore.setState({ sessions: [] });
  await i18n.changeLanguage('en-US');
});
afterEach(() => vi.restoreAllMocks());

test('with 12 sessions: 5 rows and the pager with 7; two clicks show all and the pager goes', () => {
  stores(12);
  render(<SessionHistory {...props()} />);
  expect(screen.getAllByTestId('history-row')).toHaveLength(5);
  expect(screen.getAllByTestId('history-row-preview').map((n) => n.textContent)).toEqual([
    'Session 11',
    'Session 10',
    'Session 9',
    'Session 8',
    'Session 7',
  ]);
  expect(screen.getByTestId('history-show-more')).toHaveTextContent('···(7)');
  fireEvent.click(screen.getByTestId('history-show-more'));
  fireEvent.click(screen.getByTestId('history-show-more'));
  expect(screen.getAllByTestId('history-row')).toHaveLength(12);
  expect(screen.queryByTestId('history-show-more')).toBeNull();
  expect(screen.getAllByTestId('history-row-details')[0]).toHaveTextContent(
    'Cross dialogue | 2 Turns | 1,234 tokens | €0.5000',
  );
});

test('an empty history says so', () => {
  useSessionStore.setState({ sessions: {} });
  render(<SessionHistory {...props()} />);
  expect(screen.getByText('No sessions yet')).toBeInTheDocument();
});

test('renaming: Enter confirms, Escape cancels, and neither loads the session', () => {
  stores(1);
  const p = props();
  render(<SessionHistory {...p} />);
  fireEvent.click(screen.getByRole('button', { name: 'Rename this session' }));
  const field = screen.getByRole('textbox', { name: 'Rename this session' });
  fireEvent.change(field, { target: { value: '  Renamed  ' } });
  fireEvent.keyDown(field, { key: 'Enter' });
  expect(useSessionStore.getState().sessions.s0.title).toBe('Renamed');
  expect(screen.getByTestId('history-row-preview')).toHaveTextContent('Renamed');
  fireEvent.click(screen.getByRole('button', { name: 'Rename this session' }));
  fireEvent.change(screen.getByRole('textbox'), { target: { value: 'Other' } });
  fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' });
  expect(useSessionStore.getState().sessions.s0.title).toBe('Renamed');
  expect(p.onLoadSession).not.toHaveBeenCalled();
});

test('deleting asks first, by the names of its two actions, and deselects the selected row', async () => {
  stores(2);
  const p = { ...props(), selectedSessionId: 's1' };
  render(
    <>
      <SessionHistory {...p} />
      <QuestionDialog />
    </>,
  );
  const row = screen.getAllByTestId('history-row')[0];
  fireEvent.click(within(row).getByRole('button', { name: 'Delete this session' }));
  const question = await screen.findByRole('alertdialog', {
    name: 'Are you sure you want to delete this session? "Session 1" This action is irreversible.',
  });
  // The focus starts on the answer that changes nothing.
  expect(within(question).getByRole('button', { name: 'Keep' })).toHaveFocus();
  fireEvent.click(within(question).getByRole('button', { name: 'Keep' }));
  await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
  expect(screen.getAllByTestId('history-row')).toHaveLength(2);
  fireEvent.click(within(row).getByRole('button', { name: 'Delete this session' }));
  fireEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Delete' }));
  await waitFor(() => expect(screen.getAllByTestId('history-row')).toHaveLength(1));
  expect(p.onSelectSession).toHaveBeenCalledWith(null);
  expect(p.onLoadSession).not.toHaveBeenCalled();
});

test('a delete that storage refuses leaves the row, selected, and says why', async () => {
  stores(2);
  const p = { ...props(), selectedSessionId: 's1' };
  const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(sessionStorageAdapter, 'deleteSession').mockRejectedValue(
    new DOMException('The disk is full.', 'UnknownError'),
  );
  render(
    <>
      <SessionHistory {...p} />
      <QuestionDialog />
    </>,
  );
  fireEvent.click(within(screen.getAllByTestId('history-row')[0]).getByRole('button', { name: 'Delete this session' }));
  fireEvent.click(within(await screen.findByRole('alertdialog')).getByRole('button', { name: 'Delete' }));
  await waitFor(() =>
    expect(alert).toHaveBeenCalledWith('The session could not be deleted; it is still stored: The disk is full.'),
  );
  expect(screen.getAllByTestId('history-row')).toHaveLength(2);
  expect(useSessionStore.getState().sessions.s1).toBeDefined();
  expect(p.onSelectSession).not.toHaveBeenCalled();
});

test('loading a session with a withdrawn model shows the notice before it opens', async () => {
  stores(1, { turns: [makeTurn(0)], config: { selectedModels: ['mistral-tiny'] } });
  const p = props();
  const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
  render(<SessionHistory {...p} />);
  await act(async () => fireEvent.click(screen.getByTestId('history-row-preview')));
  expect(alert.mock.calls[0][0]).toContain('• mistral-tiny  →  retiré (aucun remplacement automatique disponible)');
  expect(p.onLoadSession).toHaveBeenCalledWith('s0');
  expect(p.onSelectSession).toHaveBeenCalledWith('s0');
});

test('a session that cannot be loaded is reported and may be deleted', async () => {
  useSessionStore.setState({ sessions: {} });
  useMetricsStore.setState({ sessions: [{ ...entry(0), sessionId: 'gone' } as never] });
  const p = props();
  const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
  render(
    <>
      <SessionHistory {...p} />
      <QuestionDialog />
    </>,
  );
  fireEvent.click(screen.getByTestId('history-row-preview'));
  await waitFor(() => expect(alert).toHaveBeenCalled());
  expect(alert.mock.calls[0][0]).toMatch(/^Unable to load this session\.[\s\S]*gone/);
  const offer = await screen.findByRole('alertdialog', { name: 'Do you want to delete this session from history?' });
  fireEvent.click(within(offer).getByRole('button', { name: 'Delete' }));
  // The delete procedure asks again.
  await waitFor(() => expect(screen.getByRole('alertdialog')).not.toBe(offer));
  fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }));
  await waitFor(() => expect(useMetricsStore.getState().sessions).toEqual([]));
  expect(p.onLoadSession).not.toHaveBeenCalled();
});

describe('export menu', () => {
  test('hovering opens it; an item closes it once its action resolves, a failed action leaves it open', async () => {
    const snapshot = vi.fn().mockRejectedValueOnce(new Error('no')).mockResolvedValueOnce(undefined);
    const markdown = vi.fn();
    render(<ExportMenu onExportSnapshot={snapshot} onExportMarkdown={markdown} onExportDocx={() => {}} />);
    fireEvent.mouseEnter(screen.getByRole('button', { name: 'Export' }).closest('span')!.parentElement!);
    const menu = screen.getByTestId('export-menu');
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((i) => i.textContent),
    ).toEqual(['Snapshot (JSON)', 'Markdown (read-only)', 'Word (DOCX)']);
    await act(async () => fireEvent.click(within(menu).getByRole('menuitem', { name: 'Snapshot (JSON)' })));
    expect(screen.getByTestId('export-menu')).toBeInTheDocument();
    await act(async () => fireEvent.click(within(menu).getByRole('menuitem', { name: 'Snapshot (JSON)' })));
    expect(screen.queryByTestId('export-menu')).toBeNull();
    expect(snapshot).toHaveBeenCalledTimes(2);
  });

  test('a click opens it and it stays when the pointer leaves; a second click, Escape or an outside press close it', () => {
    vi.useFakeTimers();
    try {
      render(<ExportMenu onExportSnapshot={() => {}} onExportMarkdown={() => {}} variant="compact" />);
      const trigger = screen.getByRole('button', { name: 'Export' });
      fireEvent.click(trigger, { detail: 1 });
      expect(trigger).toHaveAttribute('aria-expanded', 'true');
      fireEvent.mouseLeave(trigger.closest('span')!.parentElement!);
      act(() => vi.advanceTimersByTime(500));
      expect(screen.getByTestId('export-menu')).toBeInTheDocument();
      fireEvent.click(trigger, { detail: 1 });
      expect(screen.queryByTestId('export-menu')).toBeNull();
      fireEvent.click(trigger, { detail: 1 });
      fireEvent.keyDown(screen.getByTestId('export-menu'), { key: 'Escape' });
      expect(screen.queryByTestId('export-menu')).toBeNull();
      fireEvent.click(trigger, { detail: 1 });
      fireEvent.mouseDown(document.body);
      expect(screen.queryByTestId('export-menu')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  test('Enter on the trigger opens it with the first item focused; arrows move, Enter chooses and the focus goes back to the trigger', async () => {
    const user = userEvent.setup();
    const markdown = vi.fn();
    render(<ExportMenu onExportSnapshot={() => {}} onExportMarkdown={markdown} onExportDocx={() => {}} />);
    screen.getByRole('button', { name: 'Export' }).focus();
    await user.keyboard('{Enter}');
    expect(screen.getByRole('menuitem', { name: 'Snapshot (JSON)' })).toHaveFocus();
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('menuitem', { name: 'Markdown (read-only)' })).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(markdown).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByTestId('export-menu')).toBeNull());
    expect(screen.getByRole('button', { name: 'Export' })).toHaveFocus();
  });

  test('without a Word action there is no Word item; disabled, it does not open', () => {
    const { rerender } = render(<ExportMenu onExportSnapshot={() => {}} onExportMarkdown={() => {}} />);
    const trigger = () => screen.getByRole('button', { name: 'Export' }).closest('span')!.parentElement!;
    fireEvent.mouseEnter(trigger());
    expect(screen.getAllByRole('menuitem')).toHaveLength(2);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId('export-menu')).toBeNull();
    rerender(<ExportMenu onExportSnapshot={() => {}} onExportMarkdown={() => {}} disabled />);
    fireEvent.mouseEnter(trigger());
    fireEvent.click(screen.getByRole('button', { name: 'Export' }));
    expect(screen.queryByTestId('export-menu')).toBeNull();
  });
});

test.each([
  [74.9, 'none', '#e7e0e8'],
  [75, 'warning', '#51465e'],
  [90, 'critical', '#51465e'],
  [95, 'critical', '#DC2626'],
])('storage gauge at %s percent: %s alert, %s bar', (pct, level, colour) => {
  expect(gaugeAlert(pct)).toBe(level);
  expect(gaugeColor(pct)).toBe(colour);
});

test('the open panel loads its header, rows and count on demand', async () => {
  const { LeftSidebar } = await import('@ui/frame/LeftSidebar');
  const { useUiStore } = await import('@state/frame/useUiStore');
  useUiStore.setState({ leftSidebarOpen: true });
  stores(2);
  render(<LeftSidebar {...props()} />);
  expect(await screen.findAllByTestId('history-row')).toHaveLength(2);
  expect(await screen.findByTestId('history-session-count')).toHaveTextContent('2 sessions');
});

test('the count is the number of rows: sessions known only to the index and earlier versions count too', async () => {
  const { LeftSidebar } = await import('@ui/frame/LeftSidebar');
  const { useUiStore } = await import('@state/frame/useUiStore');
  useUiStore.setState({ leftSidebarOpen: true });
  stores(2);
  const {
    turns: _t,
    config: _c,
    tokens_per_model: _a,
    cost_per_model: _b,
    latency_per_model: _l,
    ...indexOnly
  } = entry(7);
  localStorage.setItem(
    'quillastro-session-metas',
    JSON.stringify({ s7: { ...indexOnly, turnCountTotal: 2, storageBackend: 'indexeddb', turnsStoredCount: 2 } }),
  );
  useMetricsStore.setState({ sessions: [{ ...entry(8), sessionId: 'legacy' } as never] });
  render(<LeftSidebar {...props()} />);
  expect(await screen.findAllByTestId('history-row')).toHaveLength(4);
  expect(await screen.findByTestId('history-session-count')).toHaveTextContent('4 sessions');
});

test('a refused file is reported as an import error, nothing is stored, and the same file can be chosen again', async () => {
  const { LeftSidebar } = await import('@ui/frame/LeftSidebar');
  const { useUiStore } = await import('@state/frame/useUiStore');
  useUiStore.setState({ leftSidebarOpen: true });
  stores(0);
  const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
  const p = props();
  render(<LeftSidebar {...p} />);
  const input = screen.getByTestId('history-import-input') as HTMLInputElement;
  const file = new File(
    [JSON.stringify({ sessionId: 's', strategyId: 'cross_dialogue', turns: [], summary: {} })],
    'a.json',
    {
      type: 'application/json',
    },
  );
  fireEvent.change(input, { target: { files: [file] } });
  await waitFor(() => expect(alert).toHaveBeenCalled());
  expect(alert.mock.calls[0][0]).toMatch(/^Import error: Ce fichier semble être un export d'analyse/);
  expect(useSessionStore.getState().sessions).toEqual({});
  expect(input.value).toBe('');
  expect(p.onLoadSession).not.toHaveBeenCalled();
  // The panel's header loads apart from the first script.
  expect(await screen.findByRole('button', { name: 'Import a session (JSON snapshot)' })).toBeEnabled();
});
