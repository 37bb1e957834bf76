// Writes of compressed session values without freezing the page. A large value
// takes long to compress, so it is compressed in a worker and stored when it
// comes back; a newer value for the same key replaces one still waiting. Where
// no worker exists (or it failed) every write is done at once on the page
// thread. What is waiting is stored at once when the page is hidden or left, and
// as plain JSON, which needs no compression, when the program closes.
import type { CompressionJob, CompressionResult } from './mapCompression.worker';
import { compressValue } from './compression';

/** Stores the value of a write: the compressed text, or null to store the plain one. Throws when it cannot. */
export type StoreCompressed = (compressed: string | null) => void;

/** Compression off the page thread: `post` hands a job over, results arrive through `onResult`. */
export interface CompressionChannel {
  post(job: CompressionJob): void;
  onResult: ((result: CompressionResult) => void) | null;
  /** Called when the channel broke: nothing more will come back. */
  onFailure: ((error: unknown) => void) | null;
}

interface Waiter {
  resolve: () => void;
  reject: (error: unknown) => void;
}

interface Job {
  text: string;
  store: StoreCompressed;
  waiters: Waiter[];
  /** Set once handed to the channel. */
  seq: number | null;
}

function workerChannel(): CompressionChannel | null {
  if (typeof Worker === 'undefined') return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./mapCompression.worker.ts', import.meta.url), { type: 'module' });
  } catch (error) {
    console.warn('[SessionMapWriter] No compression worker; compressing on the page thread:', error);
    return null;
  }
  const channel: CompressionChannel = {
    post: (job) => worker.postMessage(job),
    onResult: null,
    onFailure: null,
  };
  worker.onmessage = (event: MessageEvent<CompressionResult>) => channel.onResult?.(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
    channel.onFailure?.(event.message || 'compression worker error');
  };
  worker.onmessageerror = () => {
    worker.terminate();
    channel.onFailure?.('compression worker message error');
  };
  return channel;
}

export class SessionMapWriter {
  private channel: CompressionChannel | null | undefined;
  /** Per key, the newest value not stored yet. */
  private readonly waiting = new Map<string, Job>();
  /** Per key, the job whose compression is under way. */
  private readonly compressing = new Map<string, Job>();
  private nextSeq = 1;
  private listening = false;

  /** `channel` undefined: a worker, made on the first write; null: always on the page thread. */
  constructor(channel?: CompressionChannel | null) {
    if (channel !== undefined) this.attach(channel);
  }

  private attach(channel: CompressionChannel | null): void {
    this.channel = channel;
    if (!channel) return;
    channel.onResult = (result) => this.finish(result);
    channel.onFailure = (error) => {
      console.warn('[SessionMapWriter] Compression worker failed; compressing on the page thread:', error);
      this.channel = null;
      this.compressing.clear();
      this.flush();
    };
  }

  private ensureChannel(): CompressionChannel | null {
    if (this.channel === undefined) this.attach(workerChannel());
    return this.channel ?? null;
  }

  /**
   * Writes `text` compressed under `key` through `store`. Without a worker it is
   * done before returning (and `store`'s error thrown); with one, the returned
   * promise settles when this value, or a newer one for the key, is stored, and
   * rejects with `store`'s error.
   */
  write(key: string, text: string, store: StoreCompressed): Promise<void> | undefined {
    const channel = this.ensureChannel();
    if (!channel) {
      this.waiting.delete(key);
      store(compressValue(text));
      return undefined;
    }
    this.listen();
    const replaced = this.waiting.get(key);
    const job: Job = { text, store, waiters: replaced ? replaced.waiters : [], seq: null };
    this.waiting.set(key, job);
    const settled = new Promise<void>((resolve, reject) => job.waiters.push({ resolve, reject }));
    // Callers that do not wait must not see an unhandled rejection; the storer has logged it.
    settled.catch(() => {});
    this.send(key);
    return settled;
  }

  /** The newest value asked for `key` that is not stored yet (plain JSON text), or null. */
  pendingText(key: string): string | null {
    return this.waiting.get(key)?.text ?? null;
  }

  /** A write done directly replaces what waits for `key`; those waiting count as written. */
  cancel(key: string): void {
    const job = this.waiting.get(key);
    if (!job) return;
    this.waiting.delete(key);
    for (const waiter of job.waiters) waiter.resolve();
  }

  /** Settles when nothing waits for `key` any more; rejects as the write that settles it. */
  settled(key: string): Promise<void> {
    const job = this.waiting.get(key);
    if (!job) return Promise.resolve();
    return new Promise<void>((resolve, reject) => job.waiters.push({ resolve, reject }));
  }

  /** Settles when every value waiting now is stored; rejects as the first write that fails. */
  settledAll(): Promise<void> {
    return Promise.all([...this.waiting.keys()].map((key) => this.settled(key))).then(() => undefined);
  }

  /**
   * Stores every waiting value at once, on the page thread: compressed, or as its
   * plain JSON when there is no time to compress (a closing page). A failed store
   * is reported to the write's callers and does not stop the others.
   */
  flush({ plain = false }: { plain?: boolean } = {}): void {
    for (const key of [...this.waiting.keys()]) {
      const job = this.waiting.get(key)!;
      this.complete(key, job, plain ? null : compressValue(job.text));
    }
  }

  private send(key: string): void {
    if (this.compressing.has(key)) return;
    const job = this.waiting.get(key);
    const channel = this.channel;
    if (!job || !channel) return;
    job.seq = this.nextSeq++;
    this.compressing.set(key, job);
    try {
      channel.post({ seq: job.seq, text: job.text });
    } catch (error) {
      channel.onFailure?.(error);
    }
  }

  private finish({ seq, compressed }: CompressionResult): void {
    for (const [key, job] of this.compressing) {
      if (job.seq !== seq) continue;
      this.compressing.delete(key);
      // Only the newest value is stored; an older one gives way to it.
      if (this.waiting.get(key) === job) this.complete(key, job, compressed);
      else this.send(key);
      return;
    }
  }

  private complete(key: string, job: Job, compressed: string | null): void {
    this.waiting.delete(key);
    try {
      job.store(compressed);
    } catch (error) {
      for (const waiter of job.waiters) waiter.reject(error);
      return;
    }
    for (const waiter of job.waiters) waiter.resolve();
  }

  private listen(): void {
    if (this.listening || typeof window === 'undefined') return;
    this.listening = true;
    // The page may be gone before the worker answers: store what waits now.
    window.addEventListener('pagehide', () => this.flush());
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') this.flush();
    });
  }
}

/** The one writer of the page's session map values. */
export const sessionMapWriter = new SessionMapWriter();
