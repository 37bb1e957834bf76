import { compressToUTF16 } from 'lz-string';
import { readSnapshotMap, SESSION_SNAPSHOTS_KEY } from './storageCodec';
import { SessionMapEntries, sessionEntryKey } from './sessionMapEntries';

const entry = (id: string, updatedAt: string, title = id) => ({ id, title, updatedAt, turns: [], config: {} });
const shared = (sessions: Record<string, unknown>, version = 1) =>
  localStorage.setItem(SESSION_SNAPSHOTS_KEY, compressToUTF16(JSON.stringify({ state: { sessions }, version })));
const own = (value: { id: string }) => localStorage.setItem(sessionEntryKey(value.id), JSON.stringify(value));

beforeEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

describe('reading the map', () => {
  test.each([
    ['only in the value of earlier versions', 'shared', null, 'shared'],
    ['only in its own value', null, 'own', 'own'],
    ['in both, its own value newer', '2025-01-01', '2025-02-01', 'own'],
    ['in both, the same time', '2025-01-01', '2025-01-01', 'own'],
    ['in both, rewritten since by an earlier version', '2025-03-01', '2025-02-01', 'shared'],
  ])('an entry %s', (_name, sharedAt, ownAt, winner) => {
    if (sharedAt) shared({ a: entry('a', sharedAt, 'shared') });
    if (ownAt) own(entry('a', ownAt, 'own'));
    const map = new SessionMapEntries().read();
    expect((map?.state.sessions.a as { title: string }).title).toBe(winner);
  });

  test('an own value that cannot be read is skipped and left in place', () => {
    own(entry('a', '2025-01-01'));
    localStorage.setItem(sessionEntryKey('b'), '{"id": "b"');
    expect(Object.keys(new SessionMapEntries().read()!.state.sessions)).toEqual(['a']);
    expect(localStorage.getItem(sessionEntryKey('b'))).toBe('{"id": "b"');
  });
});

describe('writing the map', () => {
  test('a write stores the entries that changed and nothing else', () => {
    const sessions = Object.fromEntries(Array.from({ length: 100 }, (_, i) => [`s${i}`, entry(`s${i}`, '2025-01-01')]));
    const entries = new SessionMapEntries();
    entries.write({ state: { sessions }, version: 1 });
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    entries.write({ state: { sessions: { ...sessions, s7: entry('s7', '2025-02-01', 'renamed') } }, version: 1 });
    expect(setItem.mock.calls.map(([key]) => key)).toEqual([sessionEntryKey('s7')]);
  });

  test('an entry dropped by the store leaves its own value and the value of earlier versions', () => {
    shared({ old: entry('old', '2025-01-01'), copy: { ...entry('copy', '2025-01-01'), turns: [{}] } });
    own(entry('mine', '2025-01-01'));
    const entries = new SessionMapEntries();
    const { old: _old, mine: _mine, ...kept } = entries.read()!.state.sessions;
    entries.write({ state: { sessions: kept }, version: 1 });

    expect(localStorage.getItem(sessionEntryKey('mine'))).toBeNull();
    const read = readSnapshotMap();
    expect(read.status === 'ok' && Object.keys(read.envelope.state.sessions)).toEqual(['copy']);
    expect(Object.keys(new SessionMapEntries().read()!.state.sessions)).toEqual(['copy']);
  });

  test('a value of another version is written back once under the store’s version', () => {
    shared({ a: entry('a', '2025-01-01') }, 0);
    const entries = new SessionMapEntries();
    const map = entries.read()!;
    expect(map.version).toBe(0);
    entries.write({ state: map.state, version: 1 });
    const read = readSnapshotMap();
    expect(read.status === 'ok' && read.envelope).toMatchObject({
      version: 1,
      state: { sessions: { a: { id: 'a' } } },
    });
  });
});
