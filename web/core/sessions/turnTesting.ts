// Test helpers for the turn worker: its work run in this thread, messages
// cloned as between threads and delivered later.
import type { TurnChannel } from './turnData';
import { turnWork, type FromWorker, type ToWorker } from './turnWork';

/** A channel to the worker's work in this thread; `sent` sees each message the page posts. */
export function inPageChannel(
  open?: () => Promise<IDBDatabase>,
  sent: (message: ToWorker) => void = () => undefined,
): TurnChannel {
  const channel: TurnChannel = {
    post: (message) => {
      sent(message);
      const copy = structuredClone(message);
      queueMicrotask(() => handle(copy));
    },
    onMessage: null,
    onFailure: null,
  };
  const handle = turnWork((message: FromWorker) => {
    const copy = structuredClone(message);
    queueMicrotask(() => channel.onMessage?.(copy));
  }, open);
  return channel;
}

/**
 * Stands for the page's workers where a test stubs `Worker`: the turn worker's
 * work runs here (over `open`, else the global database); the others cannot
 * start, so their work is done on the page. `posted` and `answered` see what
 * the page sends and what comes back.
 */
export class InPageWorker {
  static posted: ToWorker[] = [];
  static answered: FromWorker[] = [];
  static open: (() => Promise<IDBDatabase>) | undefined;
  onmessage: ((event: { data: FromWorker }) => void) | null = null;
  onerror: unknown = null;
  onmessageerror: unknown = null;
  private readonly handle: (message: ToWorker) => void;

  constructor(url: URL | string) {
    if (!String(url).includes('turn.worker')) throw new Error(`No worker ${String(url)} here`);
    this.handle = turnWork((message) => {
      InPageWorker.answered.push(message);
      const copy = structuredClone(message);
      queueMicrotask(() => this.onmessage?.({ data: copy }));
    }, InPageWorker.open);
  }

  postMessage(message: ToWorker): void {
    InPageWorker.posted.push(message);
    const copy = structuredClone(message);
    queueMicrotask(() => this.handle(copy));
  }

  terminate(): void {}
}
