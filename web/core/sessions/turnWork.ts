// What the turn worker does, away from the page's thread: it reads the run
// stream (decoding, cutting lines, parsing JSON, which for an answer of several
// megabytes holds a thread for hundreds of milliseconds) and holds the long texts
// it hands the page, so that storing a session, or encoding it for the service,
// never has the page copy a long text again: the page names what the worker holds
// and the worker writes the record to the session database or encodes the JSON.
import { EventLines, readLine, type LineOutcome } from '@core/service/eventLines';
import { MissingReference, numberTexts, resolveReferences } from './heldTexts';

export const SESSION_DB = { name: 'quillastro-sessions', version: 1, store: 'sessionPayloads' } as const;

/** What a request builds on: the session's record as written under `version`, or as stored (null). */
export interface Base {
  version: number | null;
  /** The marks of the base's turns, checked against the record's (see turnMarks). */
  turns: string[];
}

export type ToWorker =
  /** A read of the stream's body; without bytes the body is over. */
  | { op: 'chunk'; stream: number; bytes?: Uint8Array }
  /** The page no longer reads the stream. */
  | { op: 'close'; stream: number }
  /** The page let these texts go. */
  | { op: 'release'; numbers: number[] }
  /** Writes a session's payload. */
  | { op: 'put'; call: number; sessionId: string; version: number; base: Base | null; payload: unknown }
  /** Encodes a value as JSON, with its digest; with `turnsFrom`, its turns from there on. */
  | { op: 'json'; call: number; sessionId: string; base: Base | null; value: unknown; turnsFrom?: number }
  /** The page wrote or deleted the session's record itself. */
  | { op: 'forget'; sessionId: string };

/** The name of the error a request gets when the worker has no session database. */
export const UNAVAILABLE = 'UnavailableError';

export interface WorkError {
  name: string;
  message: string;
}

export type FromWorker =
  | { op: 'lines'; stream: number; outcomes: LineOutcome[]; texts: [number, string][]; ended: boolean }
  | { op: 'done'; call: number; error?: WorkError; bytes?: Uint8Array<ArrayBuffer>; digest?: ArrayBuffer };

export type Post = (message: FromWorker, transfer?: Transferable[]) => void;

/** A turn's mark: its id and index, enough to tell two lists of turns apart. */
export function turnMarks(turns: unknown): string[] {
  if (!Array.isArray(turns)) return [];
  return turns.map((t) => {
    const turn = (t ?? {}) as { turn_id?: unknown; turn_index?: unknown };
    return `${String(turn.turn_id ?? '')}|${String(turn.turn_index ?? '')}`;
  });
}

const sameMarks = (a: string[], b: string[]) => a.length === b.length && a.every((mark, i) => mark === b[i]);

/** The records kept after a write, for the next one to build on; another is read back from the database. */
const RECORDS_KEPT = 2;

/** Opens the session database, making its store on first use. */
export function openSessionDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined') {
      reject(new Error('IndexedDB is not available'));
      return;
    }
    const request = indexedDB.open(SESSION_DB.name, SESSION_DB.version);
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(SESSION_DB.store)) db.createObjectStore(SESSION_DB.store, { keyPath: 'id' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
  });
}

function errorOf(error: unknown): WorkError {
  const { name, message } = (error ?? {}) as { name?: unknown; message?: unknown };
  return {
    name: typeof name === 'string' ? name : 'Error',
    message: typeof message === 'string' ? message : String(error),
  };
}

/** The worker's handler of the page's messages; `post` answers the page. */
export function turnWork(post: Post, open: () => Promise<IDBDatabase> = openSessionDatabase) {
  const streams = new Map<number, EventLines>();
  const texts = new Map<number, string>();
  const numbers = new Map<string, number>();
  let nextNumber = 0;
  /** Per session, the version last written (failed: a failed write) and, for the latest, its record. */
  const written = new Map<string, { version: number; failed: boolean; record?: Record<string, unknown> }>();
  const queues = new Map<string, Promise<void>>();
  let db: Promise<IDBDatabase> | null = null;

  // A database the worker cannot open is no refusal of the write: the page then writes it itself.
  const database = () => {
    db ??= open().then(
      (opened) => {
        opened.onclose = () => {
          db = null;
        };
        return opened;
      },
      (error: unknown) => {
        db = null;
        throw Object.assign(new Error(errorOf(error).message), { name: UNAVAILABLE });
      },
    );
    return db;
  };

  async function request<T>(mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest<T>): Promise<T> {
    const tx = (await database()).transaction(SESSION_DB.store, mode);
    const req = act(tx.objectStore(SESSION_DB.store));
    return new Promise<T>((resolve, reject) => {
      tx.oncomplete = () => resolve(req.result);
      tx.onerror = () => reject(tx.error ?? req.error ?? new Error('IndexedDB transaction failed'));
      tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
    });
  }

  function read(message: { op: 'chunk'; stream: number; bytes?: Uint8Array }): void {
    let lines = streams.get(message.stream);
    if (!lines) streams.set(message.stream, (lines = new EventLines()));
    const fresh: [number, string][] = [];
    const numberOf = (text: string) => {
      let n = numbers.get(text);
      if (n === undefined) {
        n = nextNumber++;
        numbers.set(text, n);
        texts.set(n, text);
        fresh.push([n, text]);
      }
      return n;
    };
    const outcomes: LineOutcome[] = [];
    for (const line of lines.push(message.bytes)) {
      const outcome = readLine(line);
      if (!outcome) continue;
      outcomes.push(
        outcome.kind === 'event' ? { kind: 'event', event: numberTexts(outcome.event, numberOf) as never } : outcome,
      );
    }
    const ended = !message.bytes;
    if (ended) streams.delete(message.stream);
    if (outcomes.length > 0 || ended) post({ op: 'lines', stream: message.stream, outcomes, texts: fresh, ended });
  }

  /** The record a request builds on, or undefined when it builds on nothing. */
  async function baseOf(sessionId: string, base: Base | null): Promise<Record<string, unknown> | undefined> {
    if (!base) return undefined;
    const last = written.get(sessionId);
    if (base.version !== null && (!last || last.version !== base.version || last.failed))
      throw new MissingReference('The version built on was not written');
    // The record last written here is the stored one: the page tells when it wrote itself.
    let record = last && !last.failed ? last.record : undefined;
    record ??= (await request('readonly', (store) => store.get(sessionId))) as Record<string, unknown> | undefined;
    if (!record || !sameMarks(turnMarks(record.turns), base.turns))
      throw new MissingReference('The stored record is not the one built on');
    return record;
  }

  function keepRecord(sessionId: string, version: number, record: Record<string, unknown>): void {
    written.delete(sessionId);
    written.set(sessionId, { version, failed: false, record });
    let withRecords = 0;
    for (const entry of [...written.values()].reverse())
      if (entry.record && ++withRecords > RECORDS_KEPT) delete entry.record;
  }

  async function put(message: Extract<ToWorker, { op: 'put' }>): Promise<void> {
    const { sessionId, version } = message;
    try {
      const base = await baseOf(sessionId, message.base);
      const payload = resolveReferences(message.payload, base, (n) => texts.get(n)) as Record<string, unknown>;
      const record = { ...payload, id: sessionId };
      await request('readwrite', (store) => store.put(record));
      keepRecord(sessionId, version, record);
      post({ op: 'done', call: message.call });
    } catch (error) {
      written.set(sessionId, { version, failed: true });
      post({ op: 'done', call: message.call, error: errorOf(error) });
    }
  }

  async function json(message: Extract<ToWorker, { op: 'json' }>): Promise<void> {
    try {
      const base = await baseOf(message.sessionId, message.base);
      let value = resolveReferences(message.value, base, (n) => texts.get(n)) as Record<string, unknown>;
      if (message.turnsFrom !== undefined && Array.isArray(value.turns))
        value = { ...value, turns: value.turns.slice(message.turnsFrom) };
      const bytes = new TextEncoder().encode(JSON.stringify(value));
      const digest = await crypto.subtle.digest('SHA-256', bytes);
      post({ op: 'done', call: message.call, bytes, digest }, [bytes.buffer, digest]);
    } catch (error) {
      post({ op: 'done', call: message.call, error: errorOf(error) });
    }
  }

  /** Requests on one session run in the order they came, so that each builds on the one before. */
  function inTurn(sessionId: string, task: () => Promise<void>): void {
    const run = (queues.get(sessionId) ?? Promise.resolve()).then(task);
    queues.set(sessionId, run);
    void run.then(() => {
      if (queues.get(sessionId) === run) queues.delete(sessionId);
    });
  }

  return (message: ToWorker): void => {
    switch (message.op) {
      case 'chunk':
        read(message);
        break;
      case 'close':
        streams.delete(message.stream);
        break;
      case 'release':
        for (const n of message.numbers) {
          const text = texts.get(n);
          texts.delete(n);
          if (text !== undefined && numbers.get(text) === n) numbers.delete(text);
        }
        break;
      case 'put':
        inTurn(message.sessionId, () => put(message));
        break;
      case 'json':
        inTurn(message.sessionId, () => json(message));
        break;
      case 'forget':
        inTurn(message.sessionId, async () => void written.delete(message.sessionId));
        break;
    }
  };
}
