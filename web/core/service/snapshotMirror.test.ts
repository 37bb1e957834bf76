import type { SessionSnapshot } from '@core/sessions/types';
import { createSnapshotMirror, MIRROR_BASE_MISSING, turnsFrom, type PostSnapshot } from './snapshotMirror';
import type { Turn } from './types';

const turn = (n: number): Turn => ({ turn_index: n, turn_id: `t${n}`, cycles: [] });
const snapshotOf = (turns: Turn[]): SessionSnapshot => ({ id: 's', title: 'x', turns }) as unknown as SessionSnapshot;
const refusal = (status: number) => Object.assign(new Error(`status ${status}`), { response: { status } });

/** What each post carried: its position and the indexes of the turns it sent. */
function recorder(answer: (from: number | undefined) => Promise<unknown> = async () => ({ status: 'ok' })) {
  const sent: Array<[number | undefined, number[]]> = [];
  const post = vi.fn<PostSnapshot>(async (_id, snapshot, from) => {
    sent.push([from, turnsFrom(snapshot, from).turns.map((t) => t.turn_index as number)]);
    return answer(from);
  });
  return { post, sent };
}

describe('createSnapshotMirror', () => {
  it('sends a session whole once, then only the turns after those the service holds, however long it grows', async () => {
    const { post, sent } = recorder();
    const mirror = createSnapshotMirror(post);
    let turns: Turn[] = [];
    for (let n = 0; n < 40; n++) {
      turns = [...turns, turn(n)];
      await mirror('s', snapshotOf(turns));
    }
    expect(sent[0]).toEqual([undefined, [0]]);
    expect(sent.slice(1).every(([from, indexes], i) => from === i + 1 && indexes.length === 1)).toBe(true);
  });

  it.each<[string, (turns: Turn[]) => Turn[], [number | undefined, number[]]]>([
    ['a cancelled last turn and a new one', (t) => [...t.slice(0, 2), turn(9)], [2, [9]]],
    ['the same records read back from storage', (t) => t.map((x) => ({ ...x })), [undefined, [0, 1, 2]]],
    ['no turn left', () => [], [undefined, []]],
  ])('after %s, sends from the first turn that changed', async (_label, change, expected) => {
    const { post, sent } = recorder();
    const mirror = createSnapshotMirror(post);
    const turns = [turn(0), turn(1), turn(2)];
    await mirror('s', snapshotOf(turns));
    await mirror('s', snapshotOf(change(turns)));
    expect(sent[1]).toEqual(expected);
  });

  it('sends the whole snapshot when the service lacks what a partial one builds on, or after any failure', async () => {
    const answers = [refusal(500), refusal(MIRROR_BASE_MISSING)];
    const { post, sent } = recorder(async (from) => {
      if (from !== undefined || answers.length === 2) {
        const next = answers.shift();
        if (next) throw next;
      }
      return { status: 'ok' };
    });
    const mirror = createSnapshotMirror(post);
    const turns = [turn(0), turn(1), turn(2), turn(3)];
    await expect(mirror('s', snapshotOf(turns.slice(0, 1)))).rejects.toThrow('status 500');
    await mirror('s', snapshotOf(turns.slice(0, 2))); // whole: the failure left nothing known
    await mirror('s', snapshotOf(turns.slice(0, 3))); // partial, refused 409, then whole
    await mirror('s', snapshotOf(turns));
    expect(sent).toEqual([
      [undefined, [0]],
      [undefined, [0, 1]],
      [2, [2]],
      [undefined, [0, 1, 2]],
      [3, [3]],
    ]);
  });

  it('sends one save after the other, each building on the one before', async () => {
    const releases: Array<() => void> = [];
    const { post, sent } = recorder(() => new Promise((resolve) => releases.push(() => resolve({}))));
    const mirror = createSnapshotMirror(post);
    const start = turn(0);
    const first = mirror('s', snapshotOf([start]));
    const second = mirror('s', snapshotOf([start, turn(1)]));
    await Promise.resolve();
    expect(sent).toHaveLength(1);
    releases[0]();
    await first;
    await vi.waitFor(() => expect(sent).toHaveLength(2));
    releases[1]();
    await second;
    expect(sent[1]).toEqual([1, [1]]);
  });
});
