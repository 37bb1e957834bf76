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
