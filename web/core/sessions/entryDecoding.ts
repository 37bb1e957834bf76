// At start-up the session store reads every session's map entry, and
// decompressing them on the page thread held the first screen of a long history
// (about a second for 1,000 sessions in WebKit on a busy machine). The entry
// script hands them to workers before the first render, and what the first
// screen does not draw (the store with it) waits for them, a bounded time; the
// store then takes each text from here, as long as its key still holds the value
// that was decoded, and reads on the page whatever is not. Kept free of the
// compressor: the entry script fetches this module before its first render.

/** Prefix of the value of one session's map entry; the session id follows it. */
export const SESSION_ENTRY_PREFIX = 'quillastro-session-entry:';
/** Fewer entries than this are read on the page: a worker would cost more than it saves. */
export const DECODED_AHEAD_MIN = 50;
/** Entries per worker, up to `DECODE_WORKERS_MAX` workers. */
const ENTRIES_PER_WORKER = 500;
const DECODE_WORKERS_MAX = 2;
/**
 * The longest the workers are waited for, from their start: about when the first
 * paint comes. Later, the store reads on the page thread what they have not done.
 */
export const DECODE_AHEAD_WAIT_MS = 300;

/** Values per message back from a worker, so that the store takes what is done by then. */
export const DECODED_AHEAD_BATCH = 100;

export interface DecodeJob {
  raws: string[];
  batch: number;
}
export interface DecodedBatch {
  from: number;
  texts: (string | null)[];
}

const ahead = new Map<string, { raw: string; text: string | null }>();
let running: Worker[] = [];

type MakeWorker = () => Worker;
const makeWorker: MakeWorker = () =>
  new Worker(new URL('./entryDecoding.worker.ts', import.meta.url), { type: 'module' });

/**
 * Starts decoding the values of every session's map entry in workers. Resolves
 * once they are all decoded, or without some when a worker fails or
 * `DECODE_AHEAD_WAIT_MS` has passed; at once when there is nothing worth it or no
 * worker. Never rejects.
 */
export function decodeSessionEntriesAhead(
  storage: Storage = localStorage,
  worker: MakeWorker | null = typeof Worker === 'undefined' ? null : makeWorker,
): Promise<void> {
  if (!worker || running.length > 0) return Promise.resolve();
  const jobs: { key: string; raw: string }[] = [];
  try {
    for (let i = 0; i < storage.length; i += 1) {
      const key = storage.key(i);
      if (!key?.startsWith(SESSION_ENTRY_PREFIX)) continue;
      const raw = storage.getItem(key);
      if (raw) jobs.push({ key, raw });
    }
  } catch (error) {
    console.warn('[SessionStore] Stored sessions not decoded ahead; the store reads them itself:', error);
    return Promise.resolve();
  }
  if (jobs.length < DECODED_AHEAD_MIN) return Promise.resolve();
  const count = Math.min(DECODE_WORKERS_MAX, Math.ceil(jobs.length / ENTRIES_PER_WORKER));
  const size = Math.ceil(jobs.length / count);
  return new Promise<void>((resolve) => {
    let left = count;
    // Past the bound the page goes on; what the workers still bring is taken if it comes before the store reads.
    const late = setTimeout(resolve, DECODE_AHEAD_WAIT_MS);
    const finished = (started: Worker) => {
      started.terminate();
      if (!running.includes(started)) return;
      running = running.filter((w) => w !== started);
      left -= 1;
      if (left > 0) return;
      clearTimeout(late);
      resolve();
    };
    for (let from = 0; from < jobs.length; from += size) {
      const slice = jobs.slice(from, from + size);
      let started: Worker;
      try {
        started = worker();
      } catch (error) {
        console.warn('[SessionStore] No worker to decode stored sessions; the store reads them itself:', error);
        stop();
        clearTimeout(late);
        resolve();
        return;
      }
      running.push(started);
      started.onmessage = (event: MessageEvent<DecodedBatch>) => {
        if (!running.includes(started)) return;
        const { from: at, texts } = event.data;
        texts.forEach((text, i) => {
          const job = slice[at + i];
          if (job) ahead.set(job.key, { raw: job.raw, text });
        });
        if (at + texts.length >= slice.length) finished(started);
      };
      started.onerror = (event) => {
        event.preventDefault();
        finished(started);
      };
      started.onmessageerror = () => finished(started);
      started.postMessage({ raws: slice.map((job) => job.raw), batch: DECODED_AHEAD_BATCH } satisfies DecodeJob);
    }
  });
}

function stop(): void {
  for (const started of running) started.terminate();
  running = [];
}

/**
 * The text of `raw`, the value `key` holds, when it was decoded ahead (null: it
 * decodes to nothing); undefined when it was not, or `key` held another value.
 */
export function takeDecodedAhead(key: string, raw: string): string | null | undefined {
  const found = ahead.get(key);
  if (!found) return undefined;
  ahead.delete(key);
  return found.raw === raw ? found.text : undefined;
}

/** The store has read its entries: what is left or still under way is of no more use. */
export function forgetDecodedAhead(): void {
  stop();
  ahead.clear();
}
