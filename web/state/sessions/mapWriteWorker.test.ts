// Large map entries written after their compression in a worker: what the stores
// see meanwhile, what reaches local storage, and the save's quota clean-up.
import { compressToUTF16, decompressFromUTF16 } from 'lz-string';
import { compressValue } from '@core/sessions/compression';
import type { CompressionJob, CompressionResult } from '@core/sessions/mapCompression.worker';
import { ENTRY_COMPRESSED_ON_PAGE_MAX, sessionEntryKey } from '@core/sessions/sessionMapEntries';
import { loadSessionModules, makeSnapshot, makeTurn, quotaError, resetStorageAndConsole, settle } from './testing';

const ENTRY_KEY = sessionEntryKey;

/** Stands in for the compression worker; answers when told to, or by itself on the next tick. */
class FakeWorker {
  static last: FakeWorker | null = null;
  static answersByItself = false;
  onmessage: ((event: { data: CompressionResult }) => void) | null = null;
  onerror: unknown = null;
  onmessageerror: unknown = null;
  readonly jobs: CompressionJob[] = [];

  constructor(
    readonly url: URL,
    readonly options: WorkerOptions,
  ) {
    // The other workers are not here: their work is done on the page.
    if (!String(url).includes('mapCompression')) throw new Error(`No worker ${String(url)} here`);
    FakeWorker.last = this;
  }

  postMessage(job: CompressionJob) {
    this.jobs.push(job);
    if (FakeWorker.answersByItself) setTimeout(() => this.answerAll(), 0);
  }

  answerAll() {
    for (const job of this.jobs.splice(0))
      this.onmessage?.({ data: { seq: job.seq, compressed: compressValue(job.text) } });
  }

  terminate() {}
}

beforeEach(() => {
  resetStorageAndConsole();
  FakeWorker.last = null;
  FakeWorker.answersByItself = false;
  vi.stubGlobal('Worker', FakeWorker);
});

afterEach(() => vi.unstubAllGlobals());

/** A session whose map entry is long enough to be compressed in the worker. */
function largeSession(id: string) {
  return makeSnapshot(id, [makeTurn(0)], {
    config: { selectedModels: ['gpt-4o'], initialPrompt: 'why '.repeat(ENTRY_COMPRESSED_ON_PAGE_MAX / 4 + 1) },
  });
}

test('a large entry is stored once compressed in the worker, in the same form as on the page, and reads as saved meanwhile', async () => {
  const m = await loadSessionModules();
  const saving = m.useSessionStore.getState().saveSession(largeSession('s'));
  await settle();

  const worker = FakeWorker.last!;
  expect(worker.url.pathname).toMatch(/mapCompression\.worker\.ts$/);
  expect(worker.options.type).toBe('module');
  expect(localStorage.getItem(ENTRY_KEY('s'))).toBeNull();
  const { readSessionEntry } = await import('@core/sessions/sessionMapEntries');
  expect(readSessionEntry('s')?.id).toBe('s');

  worker.answerAll();
  await saving;
  const stored = localStorage.getItem(ENTRY_KEY('s'))!;
  const text = decompressFromUTF16(stored);
  expect(stored).toBe(compressToUTF16(text));
  expect(JSON.parse(text)).toMatchObject({ id: 's', turns: [] });

  const reopened = await loadSessionModules();
  expect(Object.keys(reopened.useSessionStore.getState().sessions)).toEqual(['s']);
});

test('a save does not wait for another session’s entry still in the worker', async () => {
  const m = await loadSessionModules();
  const large = m.useSessionStore.getState().saveSession(largeSession('large'));
  await settle();
  await m.useSessionStore.getState().saveSession(makeSnapshot('small', [makeTurn(0)]));
  expect(JSON.parse(decompressFromUTF16(localStorage.getItem(ENTRY_KEY('small'))!)).id).toBe('small');
  expect(localStorage.getItem(ENTRY_KEY('large'))).toBeNull();
  FakeWorker.last!.answerAll();
  await large;
  expect(localStorage.getItem(ENTRY_KEY('large'))).not.toBeNull();
});

test('a quota error of the write that follows the compression reaches the save and its clean-up', async () => {
  FakeWorker.answersByItself = true;
  const m = await loadSessionModules();
  const realSetItem = Storage.prototype.setItem;
  let refusals = 1;
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
    if (key === ENTRY_KEY('s') && refusals-- > 0) throw quotaError();
    realSetItem.call(this, key, value);
  });
  await m.useSessionStore.getState().saveSession(largeSession('s'));
  expect(console.warn).toHaveBeenCalledWith('[SessionStore] localStorage quota exceeded, cleaning old sessions...');
  expect(JSON.parse(decompressFromUTF16(localStorage.getItem(ENTRY_KEY('s'))!)).id).toBe('s');
});

test('closing the program stores the entry still being compressed, uncompressed', async () => {
  const m = await loadSessionModules();
  const { useUiStore } = await import('@state/frame/useUiStore');
  const saving = m.useSessionStore.getState().saveSession(largeSession('s'));
  await settle();
  expect(localStorage.getItem(ENTRY_KEY('s'))).toBeNull();
  useUiStore.getState().setClosing(true);
  expect(JSON.parse(localStorage.getItem(ENTRY_KEY('s'))!).id).toBe('s');
  await saving;
  FakeWorker.last!.answerAll();
});
