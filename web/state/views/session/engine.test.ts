// The session lifecycle, step by step, for each of the four debate strategies.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionViewStores } from '@state/views/sessionViewStores';
import { buildEvolutionData } from '@core/debate/metricsCharts';
import { countDebateTurns } from '@core/debate/synthesisTurn';
import { lastEntryName } from '@core/session/turns';
import { crossDialoguePlain } from './crossDialogue';
import { numberedEntries } from './engine';
import { guardPageClose } from './unsavedSessions';
import {
  analysisTurn,
  debateTurn,
  flush,
  harness,
  SECRET,
  storedSession,
  STRATEGIES,
  SUBJECT,
  type Harness,
} from './testing';

type Action = 'continue' | 'analysis' | 'cancel';
const ACTIONS: Action[] = ['continue', 'analysis', 'cancel'];

function start(h: Harness, action: Action): Promise<void> {
  if (action === 'continue') return h.driver.continueTurn();
  if (action === 'analysis') return h.driver.analyse();
  return h.driver.cancelLastTurn();
}

const bytesOfContinue = async (h: Harness, index: number) => {
  const before = { streams: h.streams.length, restores: h.restores.length };
  await h.continued(index);
  const sent = h.streams.slice(before.streams).map((s) => JSON.stringify(s.request));
  const restored = h.restores.slice(before.restores).map((r) => r.body);
  return [...sent, ...restored].reduce((n, body) => n + body.length, 0);
};

const ROWS: [string, (h: Harness) => Promise<void>][] = [
  ...ACTIONS.flatMap((x) =>
    ACTIONS.map((y): [string, (h: Harness) => Promise<void>] => [
      `${x} running, then ${y}: nothing sent`,
      async (h) => {
        let release: () => void = () => undefined;
        h.setDeleteReply(() => new Promise((r) => (release = () => r({ deleted_turn_index: 1 }))));
        await h.opened('s', [h.turn(0), h.turn(1)]);
        const running = start(h, x);
        await flush();
        const sent = { streams: h.streams.length, deletes: vi.mocked(h.deps.deleteLastTurn).mock.calls.length };
        await start(h, y);
        await flush();
        expect(h.streams.length).toBe(sent.streams);
        expect(vi.mocked(h.deps.deleteLastTurn).mock.calls.length).toBe(sent.deletes);
        if (x === 'cancel') release();
        else h.lastStream().complete(x === 'analysis' ? h.analysis(2) : h.turn(2));
        await running;
        expect(h.driver.state().activity).toBe('idle');
      },
    ]),
  ),
  [
    'the streamed answers paint before the completed turn takes their place and is saved',
    async (h) => {
      let painted: () => void = () => undefined;
      h.deps.afterPaint = () => new Promise<void>((r) => (painted = r));
      await h.opened('s', [h.turn(0)]);
      const saves = h.saves.length;
      const continuing = h.driver.continueTurn();
      await flush();
      h.lastStream().answer(h.c.models[0]);
      h.lastStream().complete(h.turn(1));
      await flush();
      expect(h.driver.state().provisional).not.toBeNull();
      expect(h.saves.length).toBe(saves);
      painted();
      await continuing;
      expect(h.driver.state()).toMatchObject({ activity: 'idle', provisional: null });
      expect(h.driver.state().turns.map((t) => t.turn_index)).toEqual([0, 1]);
      expect(h.saves.length).toBe(saves + 1);
    },
  ],
  [
    'load during a request: the screen is free, the result is saved to the session that sent it',
    async (h) => {
      await h.opened('a', [h.turn(0)]);
      h.stored.set('b', storedSession(h.c, 'b', [h.turn(0)]));
      const continuing = h.driver.continueTurn();
      await flush();
      await h.driver.load('b');
      await flush();
      expect(h.driver.state()).toMatchObject({ sessionId: 'b', activity: 'idle', provisional: null });
      h.lastStream().complete(h.turn(1));
      await continuing;
      await flush();
      expect(h.driver.state().activity).toBe('idle');
      expect(h.stored.get('a')?.turns.map((t) => t.turn_index)).toEqual([0, 1]);
      expect(h.driver.state().turns.map((t) => t.turn_index)).toEqual([0]);
    },
  ],
  [
    'a late result after "New session" is saved to the session that sent it',
    async (h) => {
      await h.launched();
      const first = h.driver.state().sessionId;
      const continuing = h.driver.continueTurn();
      await flush();
      await h.driver.newSession();
      h.lastStream().complete(h.turn(1));
      await continuing;
      await flush();
      expect(h.driver.state().turns).toHaveLength(0);
      expect(h.stored.get(first)?.turns.map((t) => t.turn_index)).toEqual([0, 1]);
    },
  ],
  [
    'the first turn: one snapshot that holds it',
    async (h) => {
      await h.launched();
      const id = h.driver.state().sessionId;
      expect(h.saves.filter((s) => s.id === id)).toHaveLength(1);
      expect(h.stored.get(id)?.turns.map((t) => t.turn_index)).toEqual([0]);
      expect(h.driver.state().saveStatus).toBe('saved');
    },
  ],
  [
    'an answer after the time-out revives nothing; the late turn is kept',
    async (h) => {
      await h.opened('s', [h.turn(0)]);
      vi.useFakeTimers();
      const continuing = h.driver.continueTurn();
      await vi.advanceTimersByTimeAsync(0);
      h.lastStream().answer(h.c.models[0]);
      await vi.advanceTimersByTimeAsync(300_001);
      h.lastStream().answer(h.c.models[1]);
      if (h.c.timesOut) {
        await continuing;
        expect(h.driver.state()).toMatchObject({ activity: 'idle', provisional: null, error: 'errors:turnTimeout' });
      } else expect(h.driver.state().provisional).not.toBeNull();
      h.lastStream().complete(h.turn(1));
      await vi.advanceTimersByTimeAsync(0);
      await continuing;
      expect(h.driver.state()).toMatchObject({ activity: 'idle', provisional: null });
      expect(h.driver.state().turns.map((t) => t.turn_index)).toEqual([0, 1]);
      expect(h.stored.get('s')?.turns).toHaveLength(2);
    },
  ],
  ...[55, 505].map((count): [string, (h: Harness) => Promise<void>] => [
    `${count} turns: the saved snapshot holds turn 0`,
    async (h) => {
      await h.opened(
        's',
        Array.from({ length: count }, (_, i) => h.turn(i)),
      );
      await h.continued(count);
      const saved = h.stored.get('s');
      expect(saved?.turns).toHaveLength(count + 1);
      expect(saved?.turns[0].user_message).toBe(SUBJECT);
      expect(saved?.turnCount).toBe(count + 1);
    },
  ]),
  [
    'cancel with an analysis sharing the index: only the last record goes',
    async (h) => {
      await h.opened('s', [h.turn(0), h.turn(1), h.analysis(1)]);
      h.setDeleteReply(async () => ({ deleted_turn_index: 1 }));
      await h.driver.cancelLastTurn();
      await flush();
      expect(h.driver.state().turns.map((t) => [t.turn_index, t.strategy_params?.action])).toEqual([
        [0, 'initial'],
        [1, 'continue'],
      ]);
    },
  ],
  [
    'after an analysis, the next turn shows its answers while it streams',
    async (h) => {
      await h.opened('s', [h.turn(0), h.turn(1), h.analysis(2)]);
      const continuing = h.driver.continueTurn();
      await flush();
      h.lastStream().answer(h.c.models[0], 'streamed text');
      const listed = h.driver.shown().filter((t) => JSON.stringify(t).includes('streamed text'));
      expect(listed).toHaveLength(1);
      expect(listed[0].turn_index).toBe(3);
      h.lastStream().complete(h.turn(3));
      await continuing;
    },
  ],
  [
    'quota on save: told at once, the turns stay, the next save stores everything',
    async (h) => {
      await h.opened('s', [h.turn(0)]);
      h.setStorageFull(true);
      await h.continued(1);
      await h.continued(2);
      expect(h.driver.state()).toMatchObject({ saveStatus: 'unsaved', saveFailure: { reason: 'quota' } });
      expect(h.driver.state().turns).toHaveLength(3);
      expect(h.stored.get('s')?.turns).toHaveLength(1);
      h.setStorageFull(false);
      await h.driver.save();
      expect(h.stored.get('s')?.turns.map((t) => t.turn_index)).toEqual([0, 1, 2]);
      expect(h.driver.state()).toMatchObject({ saveStatus: 'saved', saveFailure: null });
    },
  ],
  [
    'delete of the shown session: it leaves the screen and Save does not bring it back',
    async (h) => {
      await h.opened('s', [h.turn(0), h.turn(1)]);
      h.stored.delete('s');
      resetSessionViewStores('s');
      await flush();
      expect(h.driver.state().sessionId).not.toBe('s');
      expect(h.driver.state().turns).toHaveLength(0);
      await h.driver.save();
      expect(h.stored.has('s')).toBe(false);
    },
  ],
  [
    'a failed first turn: continue sends nothing',
    async (h) => {
      const launching = h.launch();
      await flush();
      h.lastStream().fail('{"code":"errors.http","rawMessage":"boom"}');
      await launching;
      const sent = h.streams.length;
      await h.driver.continueTurn();
      await flush();
      expect(h.streams.length).toBe(sent);
    },
  ],
  [
    'a slow load does not replace a later one',
    async (h) => {
      h.stored.set('slow', storedSession(h.c, 'slow', [h.turn(0)]));
      h.stored.set('later', storedSession(h.c, 'later', [h.turn(0), h.turn(1)]));
      const release = h.slowLoad('slow');
      const slow = h.driver.load('slow');
      await flush();
      await h.driver.load('later');
      release();
      await slow;
      await flush();
      expect(h.driver.state().sessionId).toBe('later');
      expect(h.driver.state().turns).toHaveLength(2);
    },
  ],
  [
    'a new session asked for while a stored session is read wins over it, and drops the opening on its way',
    async (h) => {
      h.stored.set('slow', storedSession(h.c, 'slow', [h.turn(0)]));
      const release = h.slowLoad('slow');
      const slow = h.driver.load('slow');
      await flush();
      await h.driver.newSession();
      expect(h.deps.cancelOpening).toHaveBeenCalledTimes(1);
      release();
      await slow;
      await flush();
      expect(h.driver.state()).toMatchObject({ turns: [], activity: 'idle', loading: null });
      expect(h.driver.state().sessionId).not.toBe('slow');
    },
  ],
  [
    'a session opened while the session left is being saved wins over the new session asked for before',
    async (h) => {
      await h.opened('a', [h.turn(0)]);
      // Storage refuses the turn: the session left must be saved first.
      h.setStorageFull(true);
      await h.continued(1);
      h.setStorageFull(false);
      let saved!: () => void;
      const held = new Promise<void>((r) => (saved = r));
      const save = h.deps.saveSession;
      h.deps.saveSession = async (snapshot) => {
        await held;
        return save(snapshot);
      };
      h.stored.set('b', storedSession(h.c, 'b', [h.turn(0), h.turn(1), h.turn(2)]));
      const leaving = h.driver.newSession();
      await flush();
      await h.driver.load('b');
      saved();
      await leaving;
      await flush();
      expect(h.driver.state().sessionId).toBe('b');
      expect(h.driver.state().turns).toHaveLength(3);
      expect(h.stored.get('a')?.turns).toHaveLength(2);
    },
  ],
  [
    'a renamed session keeps its title when it is saved again',
    async (h) => {
      await h.opened('s', [h.turn(0)], 'Renamed by the user');
      await h.continued(1);
      expect(h.stored.get('s')?.title).toBe('Renamed by the user');
    },
  ],
  [
    'after a cancel the totals shown are those saved',
    async (h) => {
      await h.opened('s', [h.turn(0), h.turn(1), h.turn(2)]);
      h.setDeleteReply(async () => ({ deleted_turn_index: 2 }));
      await h.driver.cancelLastTurn();
      await flush();
      const saved = h.stored.get('s');
      expect(saved?.turns).toHaveLength(2);
      expect(h.driver.totals().tokens_total_cumulative).toBe(saved?.tokens_total);
      expect(h.driver.totals().cost_eur_cumulative).toBeCloseTo(saved?.cost_total ?? -1);
    },
  ],
  [
    'the cancel confirmation names the entry on screen',
    async (h) => {
      await h.opened('s', [h.turn(0), h.turn(1), h.analysis(2)]);
      h.setDeleteReply(async () => ({ deleted_turn_index: 2 }));
      await h.driver.cancelLastTurn();
      const entry = 'errors:sessionEntries.analysis {"number":1}';
      expect(h.confirms).toEqual([`errors:sessionEntries.confirmCancel ${JSON.stringify({ entry })}`]);
    },
  ],
  [
    'a cancel question answered after the screen moved on removes nothing',
    async (h) => {
      await h.opened('s', [h.turn(0), h.turn(1)]);
      let answer: (yes: boolean) => void = () => undefined;
      h.setAnswer(() => new Promise((resolve) => (answer = resolve)));
      const cancelling = h.driver.cancelLastTurn();
      await h.opened('t', [h.turn(0), h.turn(1), h.turn(2)]);
      answer(true);
      await cancelling;
      await flush();
      expect(h.deps.deleteLastTurn).not.toHaveBeenCalled();
      expect(h.driver.state()).toMatchObject({ sessionId: 't', activity: 'idle' });
      expect(h.driver.state().turns).toHaveLength(3);
    },
  ],
  [
    'the bytes of a continue do not grow with the session',
    async (h) => {
      await h.opened(
        's',
        Array.from({ length: 3 }, (_, i) => h.turn(i)),
      );
      const short = await bytesOfContinue(h, 3);
      await h.opened(
        't',
        Array.from({ length: 60 }, (_, i) => h.turn(i)),
      );
      await bytesOfContinue(h, 60);
      const long = await bytesOfContinue(h, 61);
      expect(long).toBeLessThanOrEqual(short + 64);
    },
  ],
  [
    'opening a session the service holds sends none of its turns',
    async (h) => {
      await h.opened(
        's',
        Array.from({ length: 4 }, (_, i) => h.turn(i)),
      );
      await h.continued(4);
      expect(h.restores.every((r) => r.turns.length === 0)).toBe(true);
      expect(h.driver.state().turns).toHaveLength(5);
    },
  ],
  [
    'a session the service lost is given back once, then continued',
    async (h) => {
      await h.opened('s', [h.turn(0), h.turn(1)]);
      const continuing = h.driver.continueTurn();
      await flush();
      h.serviceHolds.delete('s');
      h.lastStream().fail('{"rawMessage":"Aucun état de dialogue trouvé pour la session s."}');
      await flush();
      expect(h.restores.at(-1)?.turns).toHaveLength(2);
      h.lastStream().complete(h.turn(2));
      await continuing;
      expect(h.driver.state()).toMatchObject({ error: null, activity: 'idle' });
      expect(h.driver.state().turns).toHaveLength(3);
    },
  ],
  [
    'closing asks first while a turn or an analysis runs, and no more once it is stored',
    async (h) => {
      const page = new EventTarget();
      guardPageClose(h.deps.unsaved, page as unknown as Window);
      const asks = () => {
        const event = new Event('beforeunload', { cancelable: true });
        page.dispatchEvent(event);
        return event.defaultPrevented;
      };
      await h.opened('s', [h.turn(0), h.turn(1)]);
      expect(asks()).toBe(false);
      for (const [start, result] of [
        [() => h.driver.continueTurn(), h.turn(2)],
        [() => h.driver.analyse(), h.analysis(3)],
      ] as const) {
        const running = start();
        await flush();
        h.lastStream().answer(h.c.models[0]);
        expect(asks()).toBe(true);
        h.lastStream().complete(result);
        await running;
        expect(h.stored.get('s')?.turns.at(-1)).toEqual(result);
        expect(asks()).toBe(false);
      }
    },
  ],
  [
    'the strategy picker is disabled while a turn runs',
    async (h) => {
      await h.opened('s', [h.turn(0)]);
      h.running.length = 0;
      const continuing = h.driver.continueTurn();
      await flush();
      expect(h.running.at(-1)).toBe(true);
      h.lastStream().complete(h.turn(1));
      await continuing;
      expect(h.running.at(-1)).toBe(false);
    },
  ],
];

describe.each(STRATEGIES)('$strategyId', (c) => {
  let h: Harness;
  beforeEach(() => {
    for (const method of ['log', 'info', 'warn', 'error'] as const)
      vi.spyOn(console, method).mockImplementation(() => undefined);
    h = harness(c);
  });
  afterEach(() => {
    h.driver.dispose();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each(ROWS)('%s', async (_name, row) => {
    await row(h);
    const logged = [console.log, console.info, console.warn, console.error]
      .flatMap((fn) => (fn as unknown as { mock: { calls: unknown[][] } }).mock.calls)
      .map((args) => JSON.stringify(args));
    expect(logged.join('\n')).not.toContain(SECRET);
  });
});

describe('cross dialogue screens', () => {
  it.each(STRATEGIES.filter((c) => c.family === 'cross'))(
    '$strategyId: "New session" gives the slots back the user\'s models',
    async (c) => {
      vi.spyOn(console, 'log').mockImplementation(() => undefined);
      const h = harness(c);
      await h.launched();
      h.driver.setForm({ selectedModels: [] });
      await h.driver.newSession();
      expect(h.driver.state().form).toMatchObject({ selectedModels: c.models });
      h.driver.dispose();
    },
  );
});

describe('numbering past the part a screen shows', () => {
  // The plain cross screen shows the last 50 entries; an analysis sits just inside or just outside them.
  const c = STRATEGIES.find((s) => s.strategyId === 'cross_dialogue')!;
  const cap = crossDialoguePlain.shownCap!;
  it.each([49, 50, 51, 61].flatMap((n) => [[n, 'inside'] as const, [n, 'outside'] as const]))(
    '%i turns, an analysis just %s: cards, analysis, cancel question and charts give one number',
    (n, where) => {
      const total = n + 1;
      const hidden = Math.max(0, total - cap);
      // The analysis's position in the list: the first shown entry, or the last hidden one.
      const at = Math.max(1, where === 'inside' ? hidden : hidden - 1);
      const debate = Array.from({ length: n }, (_, i) => debateTurn(c, i));
      const analysis = { ...analysisTurn(c, at), turn_index: at - 1 };
      const turns = [...debate.slice(0, at).map((t, i) => ({ ...t, turn_index: i })), analysis];
      turns.push(...debate.slice(at).map((t, i) => ({ ...t, turn_index: at + i })));
      const { entries, before } = numberedEntries({ turns, provisional: null }, cap);

      expect(entries).toHaveLength(Math.min(total, cap));
      expect(countDebateTurns(turns)).toBe(n);
      // The last card: the (n-1)th cross turn, as the cancel question names it and the charts count it.
      expect(before.at(-1)).toEqual({ debate: n - 1, analyses: 1 });
      expect(lastEntryName(turns)).toEqual({ kind: 'turn', number: n - 1 });
      expect(buildEvolutionData(turns).at(-1)?.turn).toBe(n);
      const shownAnalysis = entries.indexOf(analysis);
      if (shownAnalysis >= 0) {
        // "Analysis 1, after turn n° at-1": the turns before it in the session, not on screen.
        expect(before[shownAnalysis]).toEqual({ debate: at, analyses: 0 });
      } else {
        expect(where === 'outside' && hidden > 0).toBe(true);
      }
      expect(before[0].debate).toBe(turns.slice(0, total - entries.length).filter((t) => t !== analysis).length);
    },
  );
});
