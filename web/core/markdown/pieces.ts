// Each text is parsed once: its HTML is kept for as long as it is likely to be
// shown again (a card scrolled back into view, a view shown again), within a
// bound. A long text is parsed in a worker, so that the page never waits on it.
import { markdownPieces } from './render';

/** From this length on, a text is parsed off the page's thread. */
export const OFF_THREAD_CHARS = 100_000;
/** The kept HTML, in characters of text and HTML together. */
const KEPT_CHARS = 24_000_000;

const kept = new Map<string, readonly string[]>();
let keptChars = 0;

const sizeOf = (text: string, pieces: readonly string[]) =>
  pieces.reduce((sum, piece) => sum + piece.length, text.length);

/** The kept pieces of a text, now the most recently used. */
export function keptPieces(text: string): readonly string[] | undefined {
  const pieces = kept.get(text);
  if (pieces) {
    kept.delete(text);
    kept.set(text, pieces);
  }
  return pieces;
}

function keep(text: string, pieces: readonly string[]): readonly string[] {
  const size = sizeOf(text, pieces);
  if (size > KEPT_CHARS) return pieces;
  if (kept.has(text)) return pieces;
  kept.set(text, pieces);
  keptChars += size;
  // The least recently used go first.
  for (const [oldest, oldPieces] of kept) {
    if (keptChars <= KEPT_CHARS) break;
    kept.delete(oldest);
    keptChars -= sizeOf(oldest, oldPieces);
  }
  return pieces;
}

/** The HTML pieces of a text, parsed here when not kept. */
export function piecesNow(text: string): readonly string[] {
  return keptPieces(text) ?? keep(text, markdownPieces(text));
}

interface Reply {
  id: number;
  pieces?: string[];
  error?: string;
}

let worker: Worker | null = null;
let nextId = 0;
const waiting = new Map<number, { resolve: (pieces: string[]) => void; reject: (error: Error) => void }>();

function parser(): Worker | null {
  if (worker || typeof Worker === 'undefined') return worker;
  worker = new Worker(new URL('./markdown.worker.ts', import.meta.url), { type: 'module' });
  worker.onmessage = ({ data }: MessageEvent<Reply>) => {
    const call = waiting.get(data.id);
    waiting.delete(data.id);
    if (data.pieces) call?.resolve(data.pieces);
    else call?.reject(new Error(data.error ?? 'Markdown worker failed'));
  };
  worker.onerror = (event) => {
    // A worker that cannot start fails what waits; the next text starts a new one.
    event.preventDefault();
    worker = null;
    for (const call of waiting.values()) call.reject(new Error(event.message || 'Markdown worker failed'));
    waiting.clear();
  };
  return worker;
}

/** The HTML pieces of a text: kept, or parsed in the worker (here, in a later task, where no worker exists). */
export function piecesOffThread(text: string): Promise<readonly string[]> {
  const found = keptPieces(text);
  if (found) return Promise.resolve(found);
  const thread = parser();
  if (!thread) return new Promise((resolve) => setTimeout(() => resolve(piecesNow(text)), 0));
  const id = nextId++;
  return new Promise<string[]>((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    thread.postMessage({ id, text });
  }).then((pieces) => keep(text, pieces));
}
