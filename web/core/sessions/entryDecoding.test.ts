import { compressValue, decodeStoredValue } from './compression';
import {
  decodeSessionEntriesAhead,
  DECODE_AHEAD_WAIT_MS,
  DECODED_AHEAD_MIN,
  forgetDecodedAhead,
} from './entryDecoding';
import { readSessionMap, sessionEntryKey } from './sessionMapEntries';

const store = (count: number) => {
  for (let i = 0; i < count; i += 1)
    localStorage.setItem(sessionEntryKey(`s${i}`), compressValue(JSON.stringify({ id: `s${i}`, title: 'stored' }))!);
};
const titles = () =>
  Object.values(readSessionMap().map?.state.sessions ?? {}).map((s) => (s as { title: string }).title);

/** A worker that answers each job as `answer` says: with texts, an error, or never. */
function fakeWorkers(answer: 'texts' | 'error' | 'never') {
  const made: { terminate: ReturnType<typeof vi.fn> }[] = [];
  const make = () => {
    const worker = {
      onmessage: null as ((event: { data: unknown }) => void) | null,
      onerror: null as ((event: { preventDefault(): void }) => void) | null,
      onmessageerror: null,
      terminate: vi.fn(),
      postMessage({ raws }: { raws: string[] }) {
        // What the worker gives is marked, so that a read shows where its text came from.
        if (answer === 'texts')
          queueMicrotask(() =>
            worker.onmessage?.({
              data: {
                from: 0,
                texts: raws.map((raw) => JSON.stringify({ ...JSON.parse(decodeStoredValue(raw)!), title: 'ahead' })),
              },
            }),
          );
        if (answer === 'error') queueMicrotask(() => worker.onerror?.({ preventDefault() {} }));
      },
    };
    made.push(worker);
    return worker as unknown as Worker;
  };
  return { make, made };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  forgetDecodedAhead();
  vi.useRealTimers();
});

test('entries decoded ahead are read from there, but one whose value changed since is decoded anew', async () => {
  store(DECODED_AHEAD_MIN);
  const { make, made } = fakeWorkers('texts');
  const decoded = decodeSessionEntriesAhead(localStorage, make);
  localStorage.setItem(sessionEntryKey('s3'), compressValue(JSON.stringify({ id: 's3', title: 'changed' }))!);
  await decoded;
  const read = titles();
  expect(read.filter((t) => t === 'ahead')).toHaveLength(DECODED_AHEAD_MIN - 1);
  expect(read).toContain('changed');
  expect(made.every((w) => w.terminate.mock.calls.length > 0)).toBe(true);
});

test('a few entries are read on the page, with no worker', async () => {
  store(DECODED_AHEAD_MIN - 1);
  const make = vi.fn();
  await decodeSessionEntriesAhead(localStorage, make);
  expect(make).not.toHaveBeenCalled();
  expect(new Set(titles())).toEqual(new Set(['stored']));
});

test.each(['error', 'never'] as const)(
  'a worker that answers with %s is waited for no longer than the bound, and the page reads what it lacks',
  async (answer) => {
    vi.useFakeTimers();
    store(DECODED_AHEAD_MIN);
    const { make, made } = fakeWorkers(answer);
    let settled = false;
    void decodeSessionEntriesAhead(localStorage, make).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(DECODE_AHEAD_WAIT_MS);
    expect(settled).toBe(true);
    expect(new Set(titles())).toEqual(new Set(['stored']));
    forgetDecodedAhead();
    expect(made.every((w) => w.terminate.mock.calls.length > 0)).toBe(true);
  },
);
