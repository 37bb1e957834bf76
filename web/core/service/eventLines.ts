// The run stream's lines read from its bytes, and what each line says. The turn
// worker reads them away from the page; the page reads them itself only where
// no worker runs.
import { previewText } from './logging';

export type EventRecord = Record<string, unknown> & { type?: unknown };

/** What one line of the stream says; a line that is not a "data: " line says nothing. */
export type LineOutcome =
  { kind: 'event'; event: EventRecord } | { kind: 'done' } | { kind: 'unreadable'; preview: string; reason: string };

/**
 * Cuts a body into lines as its bytes arrive. An event of a long answer spans
 * many reads: only each new read is searched for the line's end.
 */
export class EventLines {
  private readonly decoder = new TextDecoder();
  private pending: string[] = [];

  /** The lines that `bytes` ends; without bytes the body is over and its rest is a last line. */
  push(bytes?: Uint8Array): string[] {
    const lines: string[] = [];
    if (!bytes) {
      const rest = this.pending.join('') + this.decoder.decode();
      this.pending = [];
      if (rest) lines.push(withoutReturn(rest));
      return lines;
    }
    const text = this.decoder.decode(bytes, { stream: true });
    let start = 0;
    let newline: number;
    while ((newline = text.indexOf('\n', start)) >= 0) {
      this.pending.push(text.slice(start, newline));
      lines.push(withoutReturn(this.pending.join('')));
      this.pending = [];
      start = newline + 1;
    }
    if (start < text.length) this.pending.push(text.slice(start));
    return lines;
  }
}

// Looks at the last character only: a pattern anchored at the end is tried all along a long line.
const withoutReturn = (line: string) => (line.endsWith('\r') ? line.slice(0, -1) : line);

/** What a line says, or null when it is no "data: " line. */
export function readLine(line: string): LineOutcome | null {
  if (!line.startsWith('data: ')) return null;
  const payload = line.slice('data: '.length).trim();
  if (payload === '[DONE]') return { kind: 'done' };
  try {
    const parsed: unknown = JSON.parse(payload);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('not an event object');
    return { kind: 'event', event: parsed as EventRecord };
  } catch (error) {
    return { kind: 'unreadable', preview: previewText(payload), reason: error instanceof Error ? error.message : '' };
  }
}
