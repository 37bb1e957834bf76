import { act, render } from '@testing-library/react';
import { i18n } from '@i18n';
import { adaptiveVariant, configFromForm } from '@core/debate/crossDialogue';
import { SYNTHESIS_ACTION } from '@core/debate/synthesisTurn';
import { modelCatalogue } from '@core/models/catalogue';
import type { Turn } from '@core/service/types';
import { useSettingsStore } from '@state/settings/settingsStore';
import { createCrossSession, type CrossSession } from '@state/views/session/crossDialogue';
import { defaultSessionDeps } from '@state/views/session/deps';
import { CrossSessionScreen } from './CrossSessionScreen';

// Each card drawn is noted: a card not drawn again is not noted.
const drawn = vi.hoisted(() => [] as string[]);
vi.mock('@ui/views/shared/TurnCard', () => ({
  TurnCard: ({ turn, displayNumber }: { turn: Turn; displayNumber: number }) => {
    const label = `turn ${turn.turn_index} as ${displayNumber}`;
    drawn.push(label);
    return <div data-card={label} />;
  },
}));
vi.mock('./AnalysisCard', () => ({
  AnalysisCard: ({ analysesBefore, turnsBefore }: { analysesBefore: number; turnsBefore: number }) => {
    const label = `analysis ${analysesBefore} after ${turnsBefore}`;
    drawn.push(label);
    return <div data-card={label} />;
  },
}));

const turn = (index: number, text = 'an answer'): Turn => ({
  turn_index: index,
  strategy_id: 'cross_dialogue_adaptive',
  strategy_params: {},
  cycles: [],
  user_message: text,
});
const analysis = (index: number): Turn => ({
  turn_index: index,
  strategy_id: 'cross_dialogue_adaptive',
  strategy_params: { action: SYNTHESIS_ACTION, synthesis_text: 'an analysis', synthesis_model_id: 'gpt-4o' },
  cycles: [],
});

let session: CrossSession;
beforeEach(async () => {
  await i18n.changeLanguage('en-US');
  useSettingsStore.setState({ models: modelCatalogue.map((m) => ({ ...m, enabled: true })), isSyncingModels: false });
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  session = createCrossSession(adaptiveVariant, { ...defaultSessionDeps(), runStream: vi.fn() });
  session.setForm({ selectedModels: ['gpt-4o', 'claude-opus-4-8'] });
  const config = configFromForm(adaptiveVariant, session.store.getState().form);
  session.store.setState({ sessionId: 's1', config, turns: [turn(0), turn(1), turn(2)] });
});
afterEach(() => {
  session.dispose();
  vi.restoreAllMocks();
});

/** What the list shows: each entry's card, and whether a border marks it as followed by another. */
function shown(container: HTMLElement): string[] {
  return [...container.querySelectorAll<HTMLElement>('[data-turn-entry]')].map(
    (entry) =>
      `${entry.querySelector('[data-card]')?.getAttribute('data-card')}${entry.className.includes('border-[#e0dee1]') ? ' |' : ''}`,
  );
}

/** The cards drawn while `change` is made. */
function drawnBy(change: () => void): string[] {
  drawn.length = 0;
  act(change);
  return [...drawn];
}

test('a turn starting or streaming draws only its own card; the numbers and borders stay right', () => {
  const { container } = render(<CrossSessionScreen session={session} />);
  expect(shown(container)).toEqual(['turn 0 as 0 |', 'turn 1 as 1 |', 'turn 2 as 2']);

  // A turn starts: the card that was last only gains its border.
  expect(drawnBy(() => session.store.setState({ provisional: turn(3, 'a') }))).toEqual(['turn 2 as 2', 'turn 3 as 3']);
  expect(drawnBy(() => session.store.setState({ provisional: turn(3, 'ab') }))).toEqual(['turn 3 as 3']);
  expect(shown(container)).toEqual(['turn 0 as 0 |', 'turn 1 as 1 |', 'turn 2 as 2 |', 'turn 3 as 3']);

  // The turn is done, then cancelled: the one before is last again.
  const done = turn(3, 'abc');
  expect(
    drawnBy(() => session.store.setState({ provisional: null, turns: [...session.store.getState().turns, done] })),
  ).toEqual(['turn 3 as 3']);
  act(() => session.store.setState({ turns: session.store.getState().turns.slice(0, 3) }));
  expect(shown(container)).toEqual(['turn 0 as 0 |', 'turn 1 as 1 |', 'turn 2 as 2']);

  // An analysis placed after turn 1 numbers what follows it anew.
  const [t0, t1, t2] = session.store.getState().turns;
  act(() => session.store.setState({ turns: [t0, t1, analysis(1), t2] }));
  expect(shown(container)).toEqual(['turn 0 as 0 |', 'turn 1 as 1 |', 'analysis 0 after 2 |', 'turn 2 as 2']);
});
