// The session map written after its compression in a worker: what the stores see
// meanwhile, what reaches local storage, and the save's quota clean-up.
import { compressToUTF16, decompressFromUTF16 } from 'lz-string';
import { compressValue } from '@core/sessions/compression';
import type { CompressionJob, CompressionResult } from '@core/sessions/mapCompression.worker';
import { loadSessionModules, makeSnapshot, makeTurn, quotaError, resetStorageAndConsole, settle } from './testing';

const MAP_KEY = 'quillastro-session-snapshots';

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

test('a save is stored once compressed in the worker, in the same form as on the page, and reads as saved meanwhile', async () => {
  const m = await loadSessionModules();
  const saving = m.useSessionStore.getState().saveSession(makeSnapshot('s', [makeTurn(0)]));
  await settle();

  const worker = FakeWorker.last!;
  expect(worker.url.pathname).toMatch(/mapCompression\.worker\.ts$/);
  expect(worker.options.type).toBe('module');
  expect(localStorage.getItem(MAP_KEY)).toBeNull();
  const read = m.readSnapshotMap();
  expect(read.status === 'ok' && Object.keys(read.envelope.state.sessions)).toEqual(['s']);

  worker.answerAll();
  await saving;
  const stored = localStorage.getItem(MAP_KEY)!;
  const text = decompressFromUTF16(stored);
  expect(stored).toBe(compressToUTF16(text));
  expect(JSON.parse(text)).toMatchObject({ version: 1, state: { sessions: { s: { id: 's', turns: [] } } } });

  const reopened = await loadSessionModules();
  expect(Object.keys(reopened.useSessionStore.getState().sessions)).toEqual(['s']);
});

test('a quota error of the write that follows the compression reaches the save and its clean-up', async () => {
  FakeWorker.answersByItself = true;
  const m = await loadSessionModules();
  const realSetItem = Storage.prototype.setItem;
  let refusals = 1;
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
    if (key === MAP_KEY && refusals-- > 0) throw quotaError();
    realSetItem.call(this, key, value);
  });
  await m.useSessionStore.getState().saveSession(makeSnapshot('s', [makeTurn(0)]));
  expect(console.warn).toHaveBeenCalledWith('[SessionStore] localStorage quota exceeded, cleaning old sessions...');
  expect(JSON.parse(decompressFromUTF16(localStorage.getItem(MAP_KEY)!)).state.sessions.s.id).toBe('s');
});

test('closing the program stores the value still being compressed', async () => {
  const m = await loadSessionModules();
  const { useUiStore } = await import('@state/frame/useUiStore');
  const saving = m.useSessionStore.getState().saveSession(makeSnapshot('s', [makeTurn(0)]));
  await settle();
  expect(localStorage.getItem(MAP_KEY)).toBeNull();
  useUiStore.getState().setClosing(true);
  expect(JSON.parse(decompressFromUTF16(localStorage.getItem(MAP_KEY)!)).state.sessions.s.id).toBe('s');
  await saving;
  FakeWorker.last!.answerAll();
});
