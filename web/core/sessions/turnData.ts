// The page's side of the turn worker (see turnWork.ts): the stream's lines come
// back from it parsed, their long texts numbered, and the page keeps each text
// once; storing a session or encoding it for the service sends the worker only
// what it does not hold. Where no worker runs, everything is done on the page.
import { EventLines, readLine, type LineOutcome } from '@core/service/eventLines';
import { fillTexts, referTo } from './heldTexts';
import { turnMarks, UNAVAILABLE, type Base, type FromWorker, type ToWorker, type WorkError } from './turnWork';

export interface TurnChannel {
  post(message: ToWorker, transfer?: Transferable[]): void;
  onMessage: ((message: FromWorker) => void) | null;
  /** Called when the channel broke: nothing more will come back. */
  onFailure: ((error: unknown) => void) | null;
}

function workerChannel(): TurnChannel | null {
  if (typeof Worker === 'undefined') return null;
  let worker: Worker;
  try {
    worker = new Worker(new URL('./turn.worker.ts', import.meta.url), { type: 'module' });
  } catch (error) {
    console.warn('[TurnData] No turn worker; the page reads and stores turns itself:', error);
    return null;
  }
  const channel: TurnChannel = {
    post: (message, transfer = []) => worker.postMessage(message, transfer),
    onMessage: null,
    onFailure: null,
  };
  worker.onmessage = (event: MessageEvent<FromWorker>) => channel.onMessage?.(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
    channel.onFailure?.(event.message || 'turn worker error');
  };
  worker.onmessageerror = () => {
    worker.terminate();
    channel.onFailure?.('turn worker message error');
  };
  return channel;
}

/** The characters of long texts kept numbered once no stream is read: the latest answers, for their saves. */
export const HELD_CHARS = 64 * 1024 * 1024;
/** Sessions whose stored record the page remembers, for their next write to build on. */
const BASES_KEPT = 4;

export interface LineReader {
  /** One read of the body (handed over: the bytes are not used again). */
  push(bytes: Uint8Array): void;
  /** The body is over; resolves once every line of it has been handed on. */
  end(): Promise<void>;
  /** The body was abandoned. */
  close(): void;
}

interface Stream {
  onLines: (outcomes: LineOutcome[]) => void;
  onLost: (error: unknown) => void;
  ended?: () => void;
}

interface StoredBase {
  version: number | null;
  payloads: { turns?: unknown }[];
}

/** Payloads read back that stand for one stored record (the one written aside). */
const READS_KEPT = 2;

interface Call {
  resolve: (reply: Extract<FromWorker, { op: 'done' }>) => void;
  reject: (error: unknown) => void;
}

/** The error a worker reported, with its name, as the database's own would be told apart. */
function errorOf({ name, message }: WorkError): Error {
  return Object.assign(new Error(message), { name });
}

const nameOf = (error: unknown) => (error as { name?: unknown } | null)?.name;

export class TurnData {
  private channel: TurnChannel | null | undefined;
  /** The long texts the page was handed, by number, the least recently used first. */
  private readonly texts = new Map<number, string>();
  private readonly numbers = new Map<string, number>();
  private heldChars = 0;
  private readonly streams = new Map<number, Stream>();
  private readonly calls = new Map<number, Call>();
  /**
   * Per session, the stored record: the version last written (null: as the page
   * read or wrote it), and the payloads that stand for it here, the one written
   * and those read back since, each of the same content.
   */
  private readonly bases = new Map<string, StoredBase>();
  /** The worker has no session database: the page writes, and requests build on nothing stored. */
  private storesHere = false;
  private nextStream = 0;
  private nextCall = 0;
  private nextVersion = 0;

  /** `channel` undefined: a worker, made on first use; null: all on the page. */
  constructor(channel?: TurnChannel | null) {
    if (channel !== undefined) this.attach(channel);
  }

  private attach(channel: TurnChannel | null): void {
    this.channel = channel;
    if (!channel) return;
    channel.onMessage = (message) => this.receive(message);
    channel.onFailure = (error) => {
      console.warn('[TurnData] Turn worker failed; the page reads and stores turns itself:', error);
      this.channel = null;
      for (const stream of this.streams.values()) {
        stream.onLost(error);
        stream.ended?.();
      }
      this.streams.clear();
      for (const call of this.calls.values()) call.reject(errorOf({ name: UNAVAILABLE, message: String(error) }));
      this.calls.clear();
      this.texts.clear();
      this.numbers.clear();
      this.heldChars = 0;
      this.bases.clear();
    };
  }

  private live(): TurnChannel | null {
    if (this.channel === undefined) this.attach(workerChannel());
    return this.channel ?? null;
  }

  private receive(message: FromWorker): void {
    if (message.op === 'done') {
      const call = this.calls.get(message.call);
      this.calls.delete(message.call);
      if (!call) return;
      if (message.error) call.reject(errorOf(message.error));
      else call.resolve(message);
      return;
    }
    for (const [n, text] of message.texts) {
      this.texts.set(n, text);
      this.numbers.set(text, n);
      this.heldChars += text.length;
    }
    const stream = this.streams.get(message.stream);
    if (stream && message.outcomes.length > 0) {
      stream.onLines(
        message.outcomes.map((outcome): LineOutcome => {
          if (outcome.kind !== 'event') return outcome;
          try {
            return { kind: 'event', event: fillTexts(outcome.event, (n) => this.texts.get(n)) as never };
          } catch (error) {
            return { kind: 'unreadable', preview: String(outcome.event.type), reason: String(error) };
          }
        }),
      );
    }
    if (message.ended) {
      this.streams.delete(message.stream);
      stream?.ended?.();
      this.trim();
    }
  }

  private numberOf(text: string): number | undefined {
    const n = this.numbers.get(text);
    if (n !== undefined) {
      this.texts.delete(n);
      this.texts.set(n, text);
    }
    return n;
  }

  /** Lets the least recently used texts go, past the bound; never while a stream is read (its lines name them). */
  private trim(): void {
    if (this.streams.size > 0 || this.heldChars <= HELD_CHARS) return;
    const released: number[] = [];
    for (const [n, text] of this.texts) {
      if (this.heldChars <= HELD_CHARS) break;
      this.texts.delete(n);
      if (this.numbers.get(text) === n) this.numbers.delete(text);
      this.heldChars -= text.length;
      released.push(n);
    }
    this.channel?.post({ op: 'release', numbers: released });
  }

  /** Reads a stream's body: its lines' outcomes go to `onLines`, in order; `onLost` if the worker breaks. */
  lines(onLines: (outcomes: LineOutcome[]) => void, onLost: (error: unknown) => void): LineReader {
    const channel = this.live();
    if (!channel) {
      const lines = new EventLines();
      const read = (bytes?: Uint8Array) => {
        const outcomes = lines.push(bytes).flatMap((line) => readLine(line) ?? []);
        if (outcomes.length > 0) onLines(outcomes);
      };
      return { push: read, end: async () => read(), close: () => undefined };
    }
    const stream = this.nextStream++;
    const entry: Stream = { onLines, onLost };
    this.streams.set(stream, entry);
    return {
      push: (bytes) => {
        if (!this.streams.has(stream)) return;
        try {
          channel.post({ op: 'chunk', stream, bytes }, [bytes.buffer]);
        } catch {
          channel.post({ op: 'chunk', stream, bytes: bytes.slice() });
        }
      },
      end: () =>
        new Promise<void>((resolve) => {
          if (!this.streams.has(stream)) return resolve();
          entry.ended = resolve;
          channel.post({ op: 'chunk', stream });
        }),
      close: () => {
        if (!this.streams.delete(stream)) return;
        channel.post({ op: 'close', stream });
        this.trim();
      },
    };
  }

  private call(channel: TurnChannel, message: ToWorker & { call: number }) {
    return new Promise<Extract<FromWorker, { op: 'done' }>>((resolve, reject) => {
      this.calls.set(message.call, { resolve, reject });
      channel.post(message);
    });
  }

  private baseOf(sessionId: string): StoredBase | undefined {
    const base = this.bases.get(sessionId);
    if (base) {
      this.bases.delete(sessionId);
      this.bases.set(sessionId, base);
    }
    return base;
  }

  private setBase(sessionId: string, base: StoredBase): void {
    this.bases.delete(sessionId);
    this.bases.set(sessionId, base);
    for (const id of this.bases.keys()) {
      if (this.bases.size <= BASES_KEPT) break;
      this.bases.delete(id);
    }
  }

  /** A request's value with references, built on `base`, and the base as the worker checks it. */
  private refer(value: unknown, base: StoredBase | undefined) {
    const described: Base | null = base ? { version: base.version, turns: turnMarks(base.payloads[0].turns) } : null;
    return { base: described, value: referTo(value, base?.payloads ?? [], (text) => this.numberOf(text)) };
  }

  /**
   * Writes a session's payload in the worker, sending only what it does not
   * hold; resolves false where there is no worker or it has no database (the
   * caller writes it then), and rejects with the database's refusal.
   */
  async put(sessionId: string, payload: object): Promise<boolean> {
    const channel = this.live();
    if (!channel || this.storesHere) return false;
    const version = this.nextVersion++;
    const send = (base: ReturnType<TurnData['baseOf']>) => {
      const { base: described, value } = this.refer(payload, base);
      return this.call(channel, {
        op: 'put',
        call: this.nextCall++,
        sessionId,
        version,
        base: described,
        payload: value,
      });
    };
    const base = this.baseOf(sessionId);
    // What follows builds on this write: the worker takes requests of a session in order.
    this.setBase(sessionId, { version, payloads: [payload] });
    try {
      try {
        await send(base);
      } catch (error) {
        // The worker's record is not the one the page built on: everything goes.
        if (nameOf(error) !== 'MissingReference' || !base) throw error;
        await send(undefined);
      }
      return true;
    } catch (error) {
      if (this.bases.get(sessionId)?.version === version) this.bases.delete(sessionId);
      if (nameOf(error) !== UNAVAILABLE) throw error;
      this.storesHere = true;
      this.bases.clear();
      return false;
    }
  }

  /**
   * The page read the session's record itself, with no write of it under way:
   * what it read stands for the stored record too.
   */
  readHere(sessionId: string, payload: object): void {
    if (!this.live() || this.storesHere) return;
    const base = this.bases.get(sessionId);
    if (!base) this.setBase(sessionId, { version: null, payloads: [payload] });
    else base.payloads = [base.payloads[0], payload, ...base.payloads.slice(1)].slice(0, READS_KEPT + 1);
  }

  /** The page wrote the session's record itself, or deleted it (no payload). */
  wroteHere(sessionId: string, payload?: object): void {
    const channel = this.live();
    if (!channel || this.storesHere) return;
    channel.post({ op: 'forget', sessionId });
    if (payload) this.setBase(sessionId, { version: null, payloads: [payload] });
    else this.bases.delete(sessionId);
  }

  /**
   * The JSON of a session's value, encoded as UTF-8, and its SHA-256 digest,
   * made in the worker; with `turnsFrom`, the value's turns from there on.
   * Null where there is no worker: the caller encodes it.
   */
  async encode(
    sessionId: string,
    value: object,
    turnsFrom?: number,
  ): Promise<{ bytes: Uint8Array<ArrayBuffer>; digest: ArrayBuffer } | null> {
    const channel = this.live();
    if (!channel) return null;
    const send = async (base: ReturnType<TurnData['baseOf']>) => {
      const { base: described, value: sent } = this.refer(value, base);
      const reply = await this.call(channel, {
        op: 'json',
        call: this.nextCall++,
        sessionId,
        base: described,
        value: sent,
        turnsFrom,
      });
      return reply.bytes && reply.digest ? { bytes: reply.bytes, digest: reply.digest } : null;
    };
    const base = this.baseOf(sessionId);
    try {
      try {
        return await send(base);
      } catch (error) {
        if (nameOf(error) !== 'MissingReference' || !base) throw error;
        return await send(undefined);
      }
    } catch (error) {
      console.warn('[TurnData] Not encoded in the worker; encoding on the page:', error);
      return null;
    }
  }
}

export const turnData = new TurnData();
