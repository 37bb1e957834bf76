// Each text is parsed once: its HTML is kept for as long as it is likely to be
// shown again (a card scrolled back into view, a view shown again), within a
// bound. A text that could take long to parse is parsed in a worker, so that
// the page never waits on it; a long one a part at a time, as far as it is
// shown, so that neither the worker nor the page ever holds much of it at once.
import { CHUNK_CHARS, parsePart, type ParsedPart } from './chunks';
import { markdownPieces } from './render';

/** From this length on, or this many Markdown marks, a text is parsed off the page's thread. */
export const OFF_THREAD_CHARS = 100_000;
export const OFF_THREAD_MARKS = 2_000;
/** The kept HTML, in characters of text and HTML together. */
const KEPT_CHARS = 24_000_000;

/** A text's HTML pieces, as far as it is parsed. */
export interface ParsedText {
  readonly pieces: readonly string[];
  /** How far into the text each piece goes. */
  readonly ends: readonly number[];
  /** Where the text not parsed yet starts: the text's length once it is all parsed. */
  readonly next: number;
  /** What the rest is read after (see chunks.ts). */
  readonly lead: string;
  /** The characters of HTML in the pieces. */
  readonly html: number;
}

const NOTHING: ParsedText = { pieces: [], ends: [], next: 0, lead: '', html: 0 };

// The characters that start Markdown's costly constructs: emphasis, links, code,
// tables, lists, quotes, entities, escapes, and every line.
const MARKS = new Uint8Array(128);
for (const ch of '\n!#$%&*+-:<=>@[\\]^_`{|}~') MARKS[ch.charCodeAt(0)] = 1;

/** Whether parsing a text could hold the page's thread: a long one, or one thick with marks. */
export function parsedOffThread(text: string): boolean {
  if (text.length >= OFF_THREAD_CHARS) return true;
  let marks = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 128 && MARKS[code] === 1 && ++marks >= OFF_THREAD_MARKS) return true;
  }
  return false;
}

/** `parsed` with the pieces of its next part, which ends at `end` and after which the rest is read after `lead`. */
function extended(parsed: ParsedText, end: number, lead: string, pieces: readonly string[]): ParsedText {
  const html = pieces.reduce((sum, piece) => sum + piece.length, 0);
  let sum = 0;
  const ends = pieces.map((piece) => {
    sum += piece.length;
    return html === 0 ? end : parsed.next + Math.round(((end - parsed.next) * sum) / html);
  });
  return {
    pieces: [...parsed.pieces, ...pieces],
    ends: [...parsed.ends, ...ends],
    next: end,
    lead,
    html: parsed.html + html,
  };
}

const kept = new Map<string, ParsedText>();
let keptChars = 0;

const sizeOf = (text: string, parsed: ParsedText) => text.length + parsed.html;

/** The kept HTML of a text, now the most recently used. */
export function keptParse(text: string): ParsedText | undefined {
  const parsed = kept.get(text);
  if (parsed) {
    kept.delete(text);
    kept.set(text, parsed);
  }
  return parsed;
}

function keep(text: string, parsed: ParsedText): ParsedText {
  const old = kept.get(text);
  if (old && old.next >= parsed.next) return old;
  if (old) {
    kept.delete(text);
    keptChars -= sizeOf(text, old);
  }
  const size = sizeOf(text, parsed);
  if (size > KEPT_CHARS) return parsed;
  kept.set(text, parsed);
  keptChars += size;
  // The least recently used go first.
  for (const [oldest, oldParse] of kept) {
    if (keptChars <= KEPT_CHARS) break;
    kept.delete(oldest);
    keptChars -= sizeOf(oldest, oldParse);
  }
  return parsed;
}

/** A whole text's HTML, parsed here when not kept. */
export function parsedNow(text: string): ParsedText {
  const found = keptParse(text);
  if (found && found.next >= text.length) return found;
  return keep(text, extended(NOTHING, text.length, '', markdownPieces(text)));
}

interface Reply {
  id: number;
  part?: ParsedPart;
  error?: string;
}

let worker: Worker | null = null;
let nextId = 0;
const waiting = new Map<number, { resolve: (part: ParsedPart) => void; reject: (error: Error) => void }>();

function parser(): Worker | null {
  if (worker || typeof Worker === 'undefined') return worker;
  worker = new Worker(new URL('./markdown.worker.ts', import.meta.url), { type: 'module' });
  worker.onmessage = ({ data }: MessageEvent<Reply>) => {
    const call = waiting.get(data.id);
    waiting.delete(data.id);
    if (data.part) call?.resolve(data.part);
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

/** One part of a text parsed by the worker (here, in a later task, where no worker exists); see parsePart. */
function partOffThread(window: string, lead: string): Promise<ParsedPart> {
  const thread = parser();
  if (!thread) return new Promise((resolve) => setTimeout(() => resolve(parsePart(window, lead)), 0));
  const id = nextId++;
  return new Promise<ParsedPart>((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    thread.postMessage({ id, text: window, lead });
  });
}

const running = new Map<string, Promise<ParsedText>>();

/**
 * A text parsed off the page's thread until its pieces hold `html` characters
 * of HTML, or to its end; from what is kept, or from `from`, a parse of it
 * that the caller holds.
 */
export function parseFurther(text: string, html: number, from?: ParsedText): Promise<ParsedText> {
  const before = running.get(text) ?? Promise.resolve(keptParse(text) ?? NOTHING);
  const after = before.then(async (found) => {
    let parsed = from && from.next > found.next ? from : found;
    while (parsed.next < text.length && parsed.html < html) {
      // Where the part ends is found off the page's thread too: it is given the most the part can hold.
      const part = await partOffThread(text.slice(parsed.next, parsed.next + CHUNK_CHARS + 1), parsed.lead);
      parsed = extended(parsed, parsed.next + part.end, part.lead, part.pieces);
    }
    return keep(text, parsed);
  });
  running.set(text, after);
  const done = () => {
    if (running.get(text) === after) running.delete(text);
  };
  after.then(done, done);
  return after;
}
