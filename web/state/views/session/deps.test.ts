import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { SESSION_SNAPSHOTS_KEY } from '@core/sessions/storageCodec';
import {
  loadSessionModules,
  makeSnapshot,
  makeTurn,
  quotaError,
  resetStorageAndConsole,
} from '@state/sessions/testing';

beforeEach(resetStorageAndConsole);
afterEach(() => vi.restoreAllMocks());

test.each<[string, boolean]>([
  ['a session that fits whole is saved', false],
  ['a session that storage took only cut to its last turns is not saved: storage is full', true],
])('%s', async (_case, full) => {
  await loadSessionModules({ withDatabase: false });
  const { saveWholeSession } = await import('./deps');
  const realSetItem = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
    // Room for the last turns, not for the first.
    if (full && key === SESSION_SNAPSHOTS_KEY && value.includes('"turn_id":"t0"')) throw quotaError();
    realSetItem.call(this, key, value);
  });
  const saving = saveWholeSession(
    makeSnapshot(
      'long',
      Array.from({ length: 60 }, (_, i) => makeTurn(i)),
    ),
  );
  if (full) await expect(saving).rejects.toMatchObject({ name: 'QuotaExceededError' });
  else await expect(saving).resolves.toBeUndefined();
});

test('a session the database refused is not saved, though a copy went to local storage', async () => {
  const m = await loadSessionModules();
  const { saveWholeSession } = await import('./deps');
  vi.spyOn(m.sessionStorageAdapter, 'savePayloadToIndexedDB').mockRejectedValueOnce(quotaError());
  const snapshot = makeSnapshot('refused', [makeTurn(0)]);
  await expect(saveWholeSession(snapshot)).rejects.toMatchObject({ name: 'QuotaExceededError' });
  // Once the database takes it again, the session is saved.
  await expect(saveWholeSession(snapshot)).resolves.toBeUndefined();
});

test.each<[string, boolean, number]>([
  ['in the task after the next frame', true, 17],
  ['within 100 ms on a page that paints no frame (hidden)', false, 100],
])('afterPaint resolves %s', async (_case, paints, at) => {
  vi.useFakeTimers();
  const frames = vi.spyOn(globalThis, 'requestAnimationFrame').mockImplementation((callback) => {
    if (paints) setTimeout(() => callback(0), 16);
    return 0;
  });
  const { afterPaint } = await import('./deps');
  let done = false;
  void afterPaint().then(() => (done = true));
  await vi.advanceTimersByTimeAsync(at - 1);
  expect(done).toBe(false);
  await vi.advanceTimersByTimeAsync(1);
  expect(done).toBe(true);
  frames.mockRestore();
  vi.useRealTimers();
});
