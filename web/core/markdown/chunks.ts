// A long text is parsed a part at a time, so that no part costs much time or
// memory whatever the text's shape, and only what is shown is parsed. A part
// ends where a block ends when one does in its second half; else between two
// lines of a long block (a fenced code block or a table goes on in the next
// part, read after its opening line or its head; a list or a quote starts anew);
// else, in one long line, after a sentence or a word.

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

/** The place, after `from`, where the part starting there ends; `lead` is what it is read after. */
export function nextCut(text: string, from: number, lead: string, size = CHUNK_CHARS): Cut {
  if (text.length - from <= size) return { end: text.length, lead: '' };
  const limit = from + size;
  const floor = from + (size >> 1);
  let fence = FENCE.test(lead) ? lead.split('\n')[0] : '';
  let table = fence ? '' : lead;
  let best = { rank: -1, end: limit, lead: '' };
  let blankBefore = false;
  let lineBefore = '';
  for (let at = from; at < limit;) {
    const eol = text.indexOf('\n', at);
    const line = text.slice(at, Math.min(eol < 0 ? text.length : eol, at + LINE_HEAD)).replace(/\r$/, '');
    const blank = line.trim() === '';
    if (at > floor && !blank) {
      // The better a place, the more the part ending there reads as it does in the whole text.
      let rank = -1;
      let next = '';
      if (fence) {
        if (!closesFence(line, fence)) [rank, next] = [2, `${fence}\n`];
      } else if (table) {
        [rank, next] = [2, table];
      } else if (line[0] !== ' ' && line[0] !== '\t') {
        if (blankBefore) rank = LIST_ITEM.test(line) ? 3 : 4;
        else if (!UNDERLINE.test(line) && !TABLE_DELIMITER.test(line)) rank = 2;
      } else {
        rank = 1;
      }
      if (rank >= best.rank) best = { rank, end: at, lead: next };
    }
    if (fence) {
      if (closesFence(line, fence)) fence = '';
    } else if (FENCE.test(line)) {
      fence = line;
      table = '';
    } else if (blank) {
      table = '';
    } else if (!table && line.includes('|') && TABLE_DELIMITER.test(line) && lineBefore.includes('|')) {
      table = `${lineBefore}\n${line}\n`;
    }
    blankBefore = blank;
    lineBefore = line;
    if (eol < 0) break;
    at = eol + 1;
  }
  if (best.rank >= 0) return { end: best.end, lead: best.lead };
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
