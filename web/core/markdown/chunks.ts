// A long text is parsed a part at a time, so that no part costs much time or
// memory whatever the text's shape, and only what is shown is parsed. A part
// ends where a block ends when one does in its second half; else between two
// lines of a long block (a fenced code block or a table goes on in the next
// part, read after its opening line or its head; a list or a quote starts anew);
// else, in one long line, after a sentence or a word.

import { markdownPieces } from './render';

/** The source characters of one part of a long text. */
export const CHUNK_CHARS = 256_000;

export interface Cut {
  /** Where the part ends in the text. */
  end: number;
  /** What the next part is read after: the opening line of the code block, or the head of the table, it goes on in (with its line ends). */
  lead: string;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const LIST_ITEM = /^(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;
const TABLE_DELIMITER = /^ {0,3}\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)*\|?[ \t]*$/;
const UNDERLINE = /^(?:=+|-+)[ \t]*$/;
/** Enough of a line to tell what it starts. */
const LINE_HEAD = 4_096;

const closesFence = (line: string, fence: string) => {
  const mark = FENCE.exec(fence)![1];
  const found = FENCE.exec(line)?.[1];
  return !!found && found[0] === mark[0] && found.length >= mark.length && line.trim() === found;
};

/** The first characters of a line that may start a list item, an underline or a table's delimiter row. */
const MARK_HEADS = [0x2d, 0x2b, 0x2a, 0x3d, 0x7c, 0x3a];

/** A line's text, or enough of it to tell what it starts. */
function lineAt(text: string, at: number, eol: number): string {
  return text.slice(at, Math.min(eol, at + LINE_HEAD)).replace(/\r$/, '');
}

const isBlank = (code: number) => code === 0x20 || code === 0x09 || code === 0x0d;

/** The place, after `from`, where the part starting there ends; `lead` is what it is read after. */
export function nextCut(text: string, from: number, lead: string, size = CHUNK_CHARS): Cut {
  if (text.length - from <= size) return { end: text.length, lead: '' };
  const limit = from + size;
  const floor = from + (size >> 1);
  let fence = FENCE.test(lead) ? lead.slice(0, lead.indexOf('\n')) : '';
  let table = fence ? '' : lead;
  // The best place yet: how good, where, and what the next part is read after.
  let [bestRank, bestEnd, bestLead] = [-1, limit, ''];
  // The line before: where it starts and ends, whether it is blank, whether it holds a bar.
  let [start, stop, blankBefore, barBefore] = [from, from, false, false];
  let bar = text.indexOf('|', from);
  // Each line is looked at by its first characters; its text is read only where they tell it may matter.
  for (let at = from; at < limit;) {
    let eol = text.indexOf('\n', at);
    if (eol < 0) eol = text.length;
    let first = at;
    while (first < eol && isBlank(text.charCodeAt(first))) first++;
    const blank = first === eol;
    const head = text.charCodeAt(first);
    if (bar >= 0 && bar < at) bar = text.indexOf('|', at);
    const hasBar = bar >= 0 && bar < eol;
    const mayFence = first - at <= 3 && (head === 0x60 || head === 0x7e);
    if (at > floor && !blank) {
      // The better a place, the more the part ending there reads as it does in the whole text.
      let rank = -1;
      let next = '';
      if (fence) {
        if (!mayFence || !closesFence(lineAt(text, at, eol), fence)) [rank, next] = [2, `${fence}\n`];
      } else if (table) {
        [rank, next] = [2, table];
      } else if (first === at) {
        const mark = MARK_HEADS.includes(head) || (head >= 0x30 && head <= 0x39);
        if (blankBefore) rank = mark && LIST_ITEM.test(lineAt(text, at, eol)) ? 3 : 4;
        else if (!mark || (!UNDERLINE.test(lineAt(text, at, eol)) && !TABLE_DELIMITER.test(lineAt(text, at, eol))))
          rank = 2;
      } else {
        rank = 1;
      }
      if (rank >= bestRank) [bestRank, bestEnd, bestLead] = [rank, at, next];
    }
    if (fence) {
      if (mayFence && closesFence(lineAt(text, at, eol), fence)) fence = '';
    } else if (mayFence && FENCE.test(lineAt(text, at, eol))) {
      fence = lineAt(text, at, eol);
      table = '';
    } else if (blank) {
      table = '';
    } else if (!table && hasBar && barBefore && TABLE_DELIMITER.test(lineAt(text, at, eol))) {
      table = `${text.slice(start, stop).replace(/\r$/, '')}\n${lineAt(text, at, eol)}\n`;
    }
    start = at;
    stop = eol;
    blankBefore = blank;
    barBefore = hasBar;
    at = eol + 1;
  }
  if (bestRank >= 0) return { end: bestEnd, lead: bestLead };
  // One line longer than half a part: cut after a sentence, else after a word.
  let end = limit;
  for (let i = limit - 1; i > floor; i--)
    if (text[i] === ' ' && '.!?'.includes(text[i - 1])) {
      end = i + 1;
      break;
    }
  if (end === limit) {
    const space = text.lastIndexOf(' ', limit - 1);
    if (space > floor) end = space + 1;
    else if (/[\uD800-\uDBFF]/.test(text[end - 1])) end -= 1;
  }
  return { end, lead: fence && `${fence}\n` };
}

/** A text's part parsed: its pieces, where it ends, and what the next part is read after. */
export interface ParsedPart extends Cut {
  pieces: string[];
}

/**
 * The part that starts `window` (the rest of a text from where the part starts,
 * up to one character past CHUNK_CHARS), read after `lead`.
 */
export function parsePart(window: string, lead: string): ParsedPart {
  const cut = nextCut(window, 0, lead);
  return { pieces: markdownPieces(lead + window.slice(0, cut.end), cut.end < window.length), ...cut };
}
