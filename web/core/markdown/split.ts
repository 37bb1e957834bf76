// The HTML of a text in pieces of bounded size, so that placing any one of them
// in the page is cheap whatever the text's shape. A text is cut between its
// blocks where it can be, and inside a block that is long: a list between its
// items, a quote between its blocks, a table between its rows, a paragraph,
// heading or table cell between sentences or words, a code block between lines.
// The parts of a cut block are drawn as one block: no margin where they meet, a
// numbered list goes on with its numbers, an item shows its marker once, and
// the parts of a table have fixed columns so that they line up.
import type { Env, MarkdownIt as Parser, Token } from 'markdown-it';

/** HTML of one text is handed out in pieces of about this many characters, so that none is costly to show. */
export const PIECE_CHARS = 24_000;
/** A table with more body rows than this is shown in parts of TABLE_PART_ROWS rows with fixed columns. */
export const TABLE_SPLIT_ROWS = 200;
export const TABLE_PART_ROWS = 100;
/** Room kept in a piece for the tags that open and close the blocks a part is cut from. */
const TAG_ROOM = 1_000;
/** The text of a long table cell is cut into parts of at least this many characters, however many columns. */
const CELL_CHARS = 100;

function copyOf(token: Token): Token {
  const copy = Object.assign(Object.create(Object.getPrototypeOf(token)), token) as Token;
  copy.attrs = token.attrs?.map(([name, value]) => [name, value]) ?? null;
  return copy;
}

/** A block's classes where its part meets another part of it: no margin there. */
function joinedClasses(classes: string, above: boolean, below: boolean, gapBelow = 'mb-0'): string {
  const kept = classes
    .split(' ')
    .flatMap((c) => (c === 'my-3' ? ['mt-3', 'mb-3'] : [c]))
    .filter((c) => !(above && /^(first:)?mt-/.test(c)) && !(below && /^(last:)?mb-/.test(c)));
  if (above) kept.push('mt-0');
  if (below) kept.push(gapBelow);
  return kept.join(' ');
}

const SENTENCE_END = new Set(['.', '!', '?', '…', ':', ';']);
/** The end of a sentence: its mark, any closing quote or bracket, and the spaces after. */
const SENTENCE = /[.!?…]["'”’»)\]]*\s+/g;

interface Atom {
  html: string;
  /** The element it opens or closes. */
  token?: Token;
  /** Whether a sentence ends with it. */
  end?: boolean;
}
const isSpace = (ch: string) => ch === ' ' || ch === '\n' || ch === '\t';

function htmlWidth(code: number): number {
  if (code === 0x26) return 5; // &amp;
  if (code === 0x3c || code === 0x3e) return 4; // &lt; &gt;
  if (code === 0x22) return 6; // &quot;
  return 1;
}

/**
 * Where to end the part of `text` that starts at `from` and whose HTML fits in
 * `room`: after a sentence, else after a word, in the second half of what fits;
 * else where the room ends. `from` when nothing fits.
 */
function cutPoint(text: string, from: number, room: number): number {
  let end = from;
  for (let width = 0; end < text.length; end++) {
    width += htmlWidth(text.charCodeAt(end));
    if (width > room) break;
  }
  if (end >= text.length || end === from) return end;
  const floor = from + ((end - from) >> 1);
  for (let i = end - 1; i > floor; i--) if (isSpace(text[i]) && SENTENCE_END.has(text[i - 1])) return i + 1;
  for (let i = end - 1; i > floor; i--) if (isSpace(text[i])) return i + 1;
  const code = text.charCodeAt(end - 1);
  // Never between the two halves of a character.
  if (code >= 0xd800 && code <= 0xdbff) return end - 1 > from ? end - 1 : end + 1;
  return end;
}

/** A parsed text: its tokens, the HTML each gives where it stands, and where each block ends. */
class Blocks {
  readonly html: string[];
  /** The index of the token closing the one opened at each index. */
  readonly close: number[];
  /** The place of each list item in its list. */
  readonly ordinal = new Map<number, number>();
  private readonly before: number[];

  constructor(
    readonly md: Parser,
    readonly env: Env,
    readonly tokens: readonly Token[],
  ) {
    const renderer = md.renderer;
    const rules = renderer.rules;
    this.html = tokens.map((token, i) => {
      if (token.type === 'inline') return renderer.renderInline(token.children ?? [], md.options, env);
      const rule = rules[token.type];
      return rule
        ? rule(tokens as Token[], i, md.options, env, renderer)
        : renderer.renderToken(tokens as Token[], i, md.options);
    });
    this.before = [0];
    for (const html of this.html) this.before.push(this.before[this.before.length - 1] + html.length);
    this.close = tokens.map((_, i) => i);
    const open: number[] = [];
    const items: number[] = [];
    tokens.forEach((token, i) => {
      if (token.nesting === 1) {
        if (token.type === 'list_item_open') this.ordinal.set(i, items[items.length - 1]++);
        if (token.type === 'bullet_list_open' || token.type === 'ordered_list_open') items.push(0);
        open.push(i);
      } else if (token.nesting === -1 && open.length > 0) {
        const opener = open.pop()!;
        this.close[opener] = i;
        if (token.type === 'bullet_list_close' || token.type === 'ordered_list_close') items.pop();
      }
    });
  }

  /** The last token of the block that starts at `first`. */
  end(first: number): number {
    return this.tokens[first].nesting === 1 ? this.close[first] : first;
  }

  size(first: number, last: number): number {
    return this.before[last + 1] - this.before[first];
  }

  join(first: number, last: number): string {
    return this.html.slice(first, last + 1).join('');
  }

  /** The blocks directly inside the one opened at `first`, as [first, last] pairs. */
  *children(first: number): Generator<[number, number]> {
    for (let i = first + 1; i < this.close[first]; i = this.end(i) + 1) yield [i, this.end(i)];
  }

  render(tokens: Token[]): string {
    return this.md.renderer.render(tokens, this.md.options, this.env);
  }

  /** One tag of a block's part: `above` when a part of it comes before, `below` when one comes after. */
  opener(at: number, child: number, above: boolean, below: boolean): string {
    const token = copyOf(this.tokens[at]);
    const classes = String(token.attrGet('class') ?? '');
    switch (token.type) {
      case 'bullet_list_open':
      case 'ordered_list_open':
        // Items of a list stand 0.25rem apart, whatever piece they are in.
        token.attrSet('class', joinedClasses(classes, false, below, 'mb-1'));
        if (above && token.type === 'ordered_list_open')
          token.attrSet('start', String(Number(token.attrGet('start') ?? 1) + (this.ordinal.get(child) ?? 0)));
        break;
      case 'list_item_open':
        if (above) token.attrJoin('class', 'list-none');
        break;
      case 'table_open':
        token.attrSet('class', `${classes} table-fixed`);
        token.meta = {
          ...token.meta,
          wrapper: `overflow-x-auto${above ? '' : ' mt-3'}${below ? '' : ' mb-3'}${above ? ' -mt-px' : ''}`,
        };
        break;
      case 'th_open':
      case 'td_open':
        if (above) token.attrJoin('class', 'border-t-0');
        if (below) token.attrJoin('class', 'border-b-0');
        break;
      case 'blockquote_open':
        token.attrSet('class', joinedClasses(classes, above, below));
        // The margin below its last block stays inside it, beside its border.
        if (below) token.attrJoin('class', 'flow-root');
        break;
      default:
        if (classes) token.attrSet('class', joinedClasses(classes, above, below));
    }
    const next = this.tokens[at + 1];
    const tokens = next?.type === 'inline' ? [token, next] : [token];
    const rule = this.md.renderer.rules[token.type];
    return rule
      ? rule(tokens, 0, this.md.options, this.env, this.md.renderer)
      : this.md.renderer.renderToken(tokens, 0, this.md.options);
  }

  /** An inline's children as HTML atoms: its texts a sentence at a time (and a long sentence a few words at a time). */
  private *atoms(children: readonly Token[], most: number): Generator<Atom> {
    const renderer = this.md.renderer;
    const rules = renderer.rules;
    for (let i = 0; i < children.length; i++) {
      const token = children[i];
      if (token.type !== 'text' && token.type !== 'code_inline') {
        const rule = rules[token.type];
        const html = rule
          ? rule(children as Token[], i, this.md.options, this.env, renderer)
          : renderer.renderToken(children as Token[], i, this.md.options);
        yield { html, token };
        continue;
      }
      const text = token.content;
      let sentence: RegExpExecArray | null | undefined;
      for (let from = 0; from < text.length;) {
        if (sentence === undefined || (sentence && sentence.index < from)) {
          SENTENCE.lastIndex = from;
          sentence = SENTENCE.exec(text);
        }
        const stop = sentence ? sentence.index + sentence[0].length : text.length;
        const end = Math.max(from + 1, Math.min(stop, cutPoint(text, from, most)));
        const piece = copyOf(token);
        piece.content = text.slice(from, end);
        const html = rules[token.type]!([piece], 0, this.md.options, this.env, renderer);
        yield { html, end: end === stop && sentence !== null };
        from = end;
      }
    }
  }

  /**
   * The HTML of an inline's children in parts of about `budget` characters, cut
   * after a sentence where one ends in the part's second half, else between
   * words; an element cut in two is closed at the end of a part and opened again
   * at the start of the next.
   */
  inlineParts(children: readonly Token[], budget: number): string[] {
    const renderer = this.md.renderer;
    const parts: string[] = [];
    let open: Token[] = [];
    let tags = 0;
    let part: Atom[] = [];
    let size = 0;
    const finish = (count: number) => {
      const taken = part.slice(0, count);
      const after = [...open];
      for (const { token } of taken)
        if (token?.nesting === 1) after.push(token);
        else if (token?.nesting === -1) after.pop();
      const opening = open.map((token) => renderer.renderToken([token], 0, this.md.options)).join('');
      const closing = after.map((token) => `</${token.tag}>`).reverse();
      parts.push(opening + taken.map((atom) => atom.html).join('') + closing.join(''));
      open = after;
      // The next part opens what is open here, and closes it.
      tags = open.reduce(
        (sum, token) => sum + renderer.renderToken([token], 0, this.md.options).length + token.tag.length + 3,
        0,
      );
      part = part.slice(count);
      size = part.reduce((sum, atom) => sum + atom.html.length, 0);
    };
    for (const atom of this.atoms(children, budget / 4)) {
      // A closing tag stays with what it closes.
      if (part.length > 0 && atom.token?.nesting !== -1 && tags + size + atom.html.length > budget) {
        let count = part.length;
        for (let i = part.length, at = size; i > 0 && at >= size / 2; at -= part[--i].html.length)
          if (part[i - 1].end) {
            count = i;
            break;
          }
        finish(count);
      }
      part.push(atom);
      size += atom.html.length;
    }
    finish(part.length);
    return parts;
  }
}

const FIRST_HEADING = /^(\s*<h2 [^>]*?) first:mt-0/;
const LAST_PARAGRAPH = /^(\s*<p [^>]*?) last:mb-0/;

/** Collects the HTML of blocks and of blocks' parts into pieces, opening and closing around them what they stand in. */
class PieceWriter {
  readonly pieces: string[] = [];
  private parts: string[] = [];
  private size = 0;
  /** The blocks open in this piece, outermost first: the opening token, the first block in it here, whether a part of it came before, where its tag is. */
  private opened: { at: number; child: number; above: boolean; slot: number }[] = [];
  private readonly shown = new Set<number>();
  /** The last block put: where it stands in `parts`. */
  private lastSlot = -1;

  constructor(private readonly blocks: Blocks) {}

  /** The HTML of a block, or of a part of one, that starts at token `first` inside the blocks opened at `path`. */
  add(path: readonly number[], first: number, html: string, breakBefore = false): void {
    if (this.size > 0 && (breakBefore || this.size + html.length > PIECE_CHARS)) this.flush();
    let common = 0;
    while (common < this.opened.length && common < path.length && this.opened[common].at === path[common]) common++;
    while (this.opened.length > common) this.put(this.blocks.html[this.blocks.close[this.opened.pop()!.at]]);
    for (let k = common; k < path.length; k++) {
      const at = path[k];
      const child = path[k + 1] ?? first;
      const above = this.shown.has(at);
      this.shown.add(at);
      this.opened.push({ at, child, above, slot: this.parts.length });
      this.put(above ? this.blocks.opener(at, child, true, false) : this.blocks.html[at]);
    }
    // A heading that starts a piece, where the block it stands in began in an
    // earlier one, keeps the margin above it.
    const continued = path.length === 0 ? this.pieces.length > 0 : this.opened[this.opened.length - 1].above;
    const starts = this.parts.length === path.length - common;
    this.lastSlot = this.parts.length;
    this.put(starts && continued ? html.replace(FIRST_HEADING, '$1') : html);
  }

  /** The pieces, once every block was added; `more` when more of the text follows them. */
  end(more: boolean): string[] {
    if (this.size > 0 || this.pieces.length === 0) this.flush(more);
    return this.pieces;
  }

  private put(html: string): void {
    this.parts.push(html);
    this.size += html.length;
  }

  private flush(continued = true): void {
    // Nor does a paragraph that ends one where more follows lose the margin below it.
    if (continued) this.parts[this.lastSlot] = this.parts[this.lastSlot].replace(LAST_PARAGRAPH, '$1');
    for (let k = this.opened.length - 1; k >= 0; k--) {
      const { at, child, above, slot } = this.opened[k];
      // What goes on in the next piece loses its bottom margin here.
      if (continued) this.parts[slot] = this.blocks.opener(at, child, above, true);
      this.put(this.blocks.html[this.blocks.close[at]]);
    }
    this.opened = [];
    this.pieces.push(this.parts.join(''));
    this.parts = [];
    this.size = 0;
  }
}

function placeRows(blocks: Blocks, out: PieceWriter, section: number, path: readonly number[]): void {
  let n = 0;
  for (const [first, last] of blocks.children(section)) {
    const breakBefore = blocks.tokens[section].type === 'tbody_open' && n > 0 && n % TABLE_PART_ROWS === 0;
    n += 1;
    if (blocks.size(first, last) <= PIECE_CHARS) {
      out.add(path, first, blocks.join(first, last), breakBefore);
      continue;
    }
    // A row too long for a piece: its cells' texts side by side in rows without a border between them.
    const cells = [...blocks.children(first)];
    const budget = Math.max(CELL_CHARS, (PIECE_CHARS - TAG_ROOM) / cells.length);
    const texts = cells.map(([cell]) => blocks.inlineParts(blocks.tokens[cell + 1].children ?? [], budget));
    const count = Math.max(...texts.map((t) => t.length));
    for (let j = 0; j < count; j++) {
      const row = cells.map(
        ([cell, end], c) => blocks.opener(cell, cell, j > 0, j < count - 1) + (texts[c][j] ?? '') + blocks.html[end],
      );
      out.add(path, first, blocks.html[first] + row.join('') + blocks.html[last], breakBefore && j === 0);
    }
  }
}

function place(blocks: Blocks, out: PieceWriter, first: number, last: number, path: readonly number[]): void {
  const token = blocks.tokens[first];
  const size = blocks.size(first, last);
  if (token.type === 'table_open') {
    const body = [...blocks.children(first)].find(([i]) => blocks.tokens[i].type === 'tbody_open');
    const rows = body ? [...blocks.children(body[0])].length : 0;
    if (size <= PIECE_CHARS && rows <= TABLE_SPLIT_ROWS) out.add(path, first, blocks.join(first, last));
    else for (const [section] of blocks.children(first)) placeRows(blocks, out, section, [...path, first, section]);
    return;
  }
  if (size <= PIECE_CHARS) {
    out.add(path, first, blocks.join(first, last));
  } else if (token.nesting === 1 && last === first + 2 && blocks.tokens[first + 1].type === 'inline') {
    // A paragraph or heading: its text in parts.
    const parts = blocks.inlineParts(blocks.tokens[first + 1].children ?? [], PIECE_CHARS - TAG_ROOM);
    parts.forEach((html, j) => {
      const open = blocks.opener(first, first, j > 0, j < parts.length - 1);
      out.add(path, first, open + html + blocks.html[last]);
    });
  } else if (token.nesting === 1) {
    for (const [child, end] of blocks.children(first)) place(blocks, out, child, end, [...path, first]);
  } else if (token.type === 'fence' || token.type === 'code_block') {
    // A code block in parts of whole lines where they are short enough.
    const code = token.content;
    for (let from = 0; from < code.length;) {
      const fits = cutPoint(code, from, PIECE_CHARS - TAG_ROOM);
      const line = code.lastIndexOf('\n', fits - 1);
      const end = fits < code.length && line > from ? line + 1 : Math.max(fits, from + 1);
      const part = copyOf(token);
      part.content = code.slice(from, end);
      out.add(path, first, blocks.render([part]));
      from = end;
    }
  } else {
    out.add(path, first, blocks.html[first]);
  }
}

/** The HTML of parsed tokens in pieces of about PIECE_CHARS characters, in order; a usual answer is one piece. */
export function splitIntoPieces(md: Parser, env: Env, tokens: readonly Token[], more = false): string[] {
  const blocks = new Blocks(md, env, tokens);
  const out = new PieceWriter(blocks);
  for (let i = 0; i < tokens.length; i = blocks.end(i) + 1) place(blocks, out, i, blocks.end(i), []);
  return out.end(more);
}
