// Turns read and stored through the turn worker: what is stored reads back as
// the page stores it, and the page never sends a long text the worker holds.
import {
  loadSessionModules,
  makeSnapshot,
  makeTurn,
  quotaError,
  resetStorageAndConsole,
} from '@state/sessions/testing';
import type { Turn } from '@core/service/types';
import { HELD_TEXT_CHARS } from './heldTexts';
import { InPageWorker } from './turnTesting';
import type { SessionSnapshot } from './types';

const LONG = 'the argument rests on evidence that neither model has weighed. '.repeat(HELD_TEXT_CHARS / 32);

/** The record the session database holds for `id`, read on a connection of its own. */
async function storedRecord(id: string): Promise<unknown> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const request = indexedDB.open('quillastro-sessions', 1);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  const record = await new Promise((resolve) => {
    const get = db.transaction('sessionPayloads').objectStore('sessionPayloads').get(id);
    get.onsuccess = () => resolve(get.result);
  });
  db.close();
  return record;
}

/** What the page stores for a snapshot: its bulky part, the per-model maps and the id. */
const recordOf = (s: SessionSnapshot) => ({
  id: s.id,
  turns: s.turns,
  config: s.config,
  syntheses: s.syntheses,
  tokens_per_model: s.tokens_per_model,
  cost_per_model: s.cost_per_model,
  latency_per_model: s.latency_per_model,
});

/** The long texts a value carries. */
function longTexts(value: unknown): string[] {
  if (typeof value === 'string') return value.length >= HELD_TEXT_CHARS ? [value] : [];
  if (!value || typeof value !== 'object') return [];
  return Object.values(value).flatMap(longTexts);
}

const sessionOf = (turns: Turn[]) =>
  makeSnapshot('s', [...turns], {
    syntheses: [{ id: 'a1', synthesis_text: LONG + 'analysis', created_at: '2025-01-01T00:00:00.000Z' }] as never,
  });

beforeEach(() => {
  resetStorageAndConsole();
  InPageWorker.posted = [];
  InPageWorker.answered = [];
  InPageWorker.open = undefined;
});

afterEach(() => vi.unstubAllGlobals());

describe.each([
  ['on the page', false],
  ['in the turn worker', true],
])('a session stored %s', (_where, inWorker) => {
  test('reads back, save after save, as it was given', async () => {
    if (inWorker) vi.stubGlobal('Worker', InPageWorker);
    const m = await loadSessionModules();
    const turns: Turn[] = [];
    for (let n = 0; n < 4; n++) {
      turns.push(makeTurn(n, { text: `${LONG}${n}` }));
      const snapshot = sessionOf(turns);
      await m.sessionStorageAdapter.saveSnapshot(snapshot);
      expect(await storedRecord('s')).toEqual(recordOf(snapshot));
      expect(m.sessionStorageAdapter.loadAllMetas().s.storageBackend).toBe('indexeddb');
      // What the page reads back stands for the stored record as well.
      if (n === 1) expect((await m.sessionStorageAdapter.loadSnapshot('s'))?.turns).toEqual(turns);
    }
    expect(InPageWorker.posted.some((message) => message.op === 'put')).toBe(inWorker);
  });
});

describe('the turn worker', () => {
  beforeEach(() => vi.stubGlobal('Worker', InPageWorker));

  /** The turn the page reads from a stream whose answer and complete event hold `text`. */
  async function streamedTurn(text: string): Promise<Turn> {
    const { turnData } = await import('./turnData');
    const turn = makeTurn(0, { text });
    const event = (value: unknown) => new TextEncoder().encode(`data: ${JSON.stringify(value)}\n\n`);
    const events: Record<string, unknown>[] = [];
    const lines = turnData.lines(
      (outcomes) => outcomes.forEach((o) => o.kind === 'event' && events.push(o.event)),
      (error) => {
        throw error;
      },
    );
    lines.push(event({ type: 'model_response', model_id: 'gpt-4o', response_text: text }));
    lines.push(event({ type: 'complete', result: { turn } }));
    await lines.end();
    expect(events[0].response_text).toBe(text);
    expect((events[1].result as { turn: Turn }).turn).toEqual(turn);
    return (events[1].result as { turn: Turn }).turn;
  }

  test('an answer read from the stream reaches the page once, and its saves send no long text it holds', async () => {
    const m = await loadSessionModules();
    const first = await streamedTurn(LONG);
    // The complete event names the answer the page was handed with the answer's own event.
    const handed = InPageWorker.answered.flatMap((message) => (message.op === 'lines' ? message.texts : []));
    expect(handed.map(([, text]) => text)).toEqual([LONG]);

    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('s', [first]));
    const second = makeTurn(1, { text: 'short' });
    await m.sessionStorageAdapter.saveSnapshot(makeSnapshot('s', [first, second]));
    const puts = InPageWorker.posted.filter((message) => message.op === 'put');
    expect(puts).toHaveLength(2);
    expect(puts.flatMap((put) => longTexts(put.payload))).toEqual([]);
    // The second names the first turn as the one stored: it carries only what is new.
    expect(
      JSON.stringify(puts[1].payload, (_k, v: unknown) => (typeof v === 'bigint' ? 'ref' : v)).length,
    ).toBeLessThan(2_000);
    expect(await storedRecord('s')).toEqual(recordOf(makeSnapshot('s', [first, second])));
  });

  test('a session stored anew behind its back is sent whole, not built on what the page read', async () => {
    const put = async (record: object) => {
      const db = await new Promise<IDBDatabase>((resolve) => {
        const request = indexedDB.open('quillastro-sessions', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('sessionPayloads', { keyPath: 'id' });
        request.onsuccess = () => resolve(request.result);
      });
      await new Promise((resolve) => {
        const tx = db.transaction('sessionPayloads', 'readwrite');
        tx.objectStore('sessionPayloads').put(record);
        tx.oncomplete = resolve;
      });
      db.close();
    };
    const m = await loadSessionModules();
    // A session an earlier run stored, which the page opens.
    const stored = sessionOf([makeTurn(0, { text: `${LONG}a` })]);
    await put(recordOf(stored));
    m.sessionStorageAdapter.listAgain(stored);
    const opened = (await m.sessionStorageAdapter.loadSnapshot('s'))!;
    await put({ ...recordOf(stored), turns: [makeTurn(7, { text: `${LONG}z` })] });
    const turns = [...opened.turns, makeTurn(1)];
    await m.sessionStorageAdapter.saveSnapshot(sessionOf(turns));
    expect(await storedRecord('s')).toEqual(recordOf(sessionOf(turns)));
  });

  test.each<[string, () => Promise<IDBDatabase>, string | undefined, string]>([
    [
      'a refusal of the database reaches the save, which keeps a copy in local storage',
      async () =>
        ({
          transaction: () => {
            throw quotaError();
          },
        }) as unknown as IDBDatabase,
      'QuotaExceededError',
      'localstorage',
    ],
    [
      'a worker without a database leaves the write to the page',
      () => Promise.reject(new Error('IndexedDB is not available')),
      undefined,
      'indexeddb',
    ],
  ])('%s', async (_label, open, refusal, backend) => {
    InPageWorker.open = open;
    const m = await loadSessionModules();
    const snapshot = sessionOf([makeTurn(0)]);
    await m.sessionStorageAdapter.saveSnapshot(snapshot);
    expect((m.sessionStorageAdapter.databaseRefusal('s') as Error | undefined)?.name).toBe(refusal);
    expect(m.sessionStorageAdapter.loadAllMetas().s.storageBackend).toBe(backend);
    if (backend === 'indexeddb') expect(await storedRecord('s')).toEqual(recordOf(snapshot));
  });

  test('encodes a stored session for the service from what it holds, with the digest of the bytes', async () => {
    const m = await loadSessionModules();
    const { turnData } = await import('./turnData');
    const { turnsFrom } = await import('@core/service/snapshotMirror');
    const snapshot = sessionOf([makeTurn(0, { text: `${LONG}a` }), makeTurn(1, { text: `${LONG}b` })]);
    await m.sessionStorageAdapter.saveSnapshot(snapshot);
    const encoded = await turnData.encode('s', snapshot, 1);
    const json = InPageWorker.posted.find((message) => message.op === 'json');
    expect(json && longTexts(json.value)).toEqual([]);
    expect(JSON.parse(new TextDecoder().decode(encoded!.bytes))).toEqual(turnsFrom(snapshot, 1));
    expect(new Uint8Array(encoded!.digest)).toEqual(
      new Uint8Array(await crypto.subtle.digest('SHA-256', encoded!.bytes)),
    );
  });
});
