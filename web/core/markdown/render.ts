// Answers, summaries and analyses turned into HTML with the look of the session
// screens. Answers are untrusted text: raw HTML in them is shown as text, a link
// may only open an http, https or mailto address (in the user's browser, by the
// page), and an image is never fetched: it shows as its link.
import MarkdownIt from 'markdown-it';
import type { MarkdownIt as Parser, RendererRule, StateBlock, StateCore, Token } from 'markdown-it';
import { externalLinkTarget, splitListItemLabel } from '@core/debate/markdownRules';
import { splitIntoPieces } from './split';

export { PIECE_CHARS, TABLE_PART_ROWS, TABLE_SPLIT_ROWS } from './split';

/** The utility classes each element kind gets before its own. */
const ELEMENT_CLASSES: Readonly<Record<string, string>> = {
  h2: 'text-base font-semibold leading-normal mt-4 mb-2 first:mt-0',
  h3: 'text-sm font-semibold leading-relaxed mt-3 mb-2',
  p: 'text-[0.8125rem] mb-3 last:mb-0 leading-relaxed',
  ul: 'list-disc list-outside mb-3 space-y-1 pl-5',
  ol: 'list-decimal list-outside mb-3 space-y-1 pl-5',
  li: 'text-[0.8125rem] pl-1',
  blockquote: 'border-l-4 border-border pl-4 italic my-3 text-muted-foreground',
  hr: 'my-4 border-border',
  strong: 'font-semibold text-foreground',
  table: 'w-full border-collapse text-[0.8125rem]',
  thead: 'bg-muted',
  th: 'border border-border px-3 py-2 text-left font-semibold',
  td: 'border border-border px-3 py-2',
};
const TABLE_WRAPPER = 'overflow-x-auto my-3';
export const LABEL_CLASSES = 'font-semibold text-[0.875rem] text-foreground';
export const LABEL_REST_CLASSES = 'ml-1';

/** A table of more columns than this is shown as its text. */
export const TABLE_COLUMNS = 128;
/** Emphasis, links and strikethrough nested deeper than this keep their text, not their tags. */
export const INLINE_DEPTH = 32;

type TokenClass = new (type: string, tag: string, nesting: -1 | 0 | 1) => Token;

function withClasses(token: Token): void {
  const base = ELEMENT_CLASSES[token.tag];
  if (!base || token.nesting === -1) return;
  const own = token.attrGet('class');
  token.attrSet('class', own ? `${base} ${own}` : base);
}

function htmlToken(Token: TokenClass, html: string): Token {
  const token = new Token('html_inline', '', 0);
  token.content = html;
  return token;
}

/** A link that may leave the program keeps only a checked address; any other becomes a plain span. */
function secureLink(open: Token): boolean {
  const target = externalLinkTarget(open.attrGet('href'));
  const title = open.attrGet('title');
  if (!target) {
    open.tag = 'span';
    open.attrs = [['data-unsafe-link', '']];
    return false;
  }
  open.attrs = [['href', target]];
  if (typeof title === 'string' && title !== '') open.attrs.push(['title', title]);
  open.attrs.push(['rel', 'noopener noreferrer'], ['class', 'underline']);
  return true;
}

function plainText(tokens: readonly Token[]): string {
  let text = '';
  for (const token of tokens) {
    if (token.type === 'text' || token.type === 'code_inline') text += token.content;
    else if (token.type === 'softbreak' || token.type === 'hardbreak') text += '\n';
    else if (token.children) text += plainText(token.children);
  }
  return text;
}

/** The children without the tags nested deeper than INLINE_DEPTH: deeper emphasis adds nothing to see, and costs the page. */
function boundedDepth(children: Token[]): Token[] {
  const kept: boolean[] = [];
  return children.filter((token) => {
    if (token.nesting === 1) {
      const keep = kept.length < INLINE_DEPTH;
      kept.push(keep);
      return keep;
    }
    if (token.nesting === -1) return kept.pop() ?? true;
    return true;
  });
}

/** Links checked, images turned into their link, in the inline children of one block. */
function secureInline(children: Token[], Token: TokenClass): Token[] {
  const out: Token[] = [];
  const opened: boolean[] = [];
  for (const token of children) {
    withClasses(token);
    if (token.type === 'link_open') {
      opened.push(secureLink(token));
      out.push(token);
    } else if (token.type === 'link_close') {
      if (opened.pop() === false) token.tag = 'span';
      out.push(token);
    } else if (token.type === 'image') {
      const src = token.attrGet('src');
      const alt = plainText(token.children ?? []);
      const open = new Token('link_open', 'a', 1);
      open.attrs = [['href', typeof src === 'string' ? src : '']];
      const title = token.attrGet('title');
      if (title !== null) open.attrs.push(['title', title]);
      const safe = secureLink(open);
      const label = new Token('text', '', 0);
      label.content = alt.trim() !== '' ? alt : typeof src === 'string' ? src : '';
      const close = new Token('link_close', safe ? 'a' : 'span', -1);
      out.push(open, label, close);
    } else {
      out.push(token);
    }
  }
  return out;
}

const TASK_MARKER = /^\[([ xX])\][ \t]/;

/** "[ ] " or "[x] " at the start of a list item: a disabled check box in its place. */
function taskItem(inline: Token, Token: TokenClass): boolean {
  if (inline.type !== 'inline') return false;
  const first = inline.children?.[0];
  const match = first?.type === 'text' ? TASK_MARKER.exec(first.content) : null;
  if (!first || !match) return false;
  first.content = ` ${first.content.slice(match[0].length)}`;
  const checked = match[1] !== ' ';
  inline.children!.unshift(htmlToken(Token, `<input type="checkbox" disabled=""${checked ? ' checked=""' : ''}>`));
  return true;
}

// ---- the label rule of list items

interface InlineNode {
  token: Token;
  children?: InlineNode[];
  close?: Token;
}

function inlineTree(tokens: readonly Token[]): InlineNode[] {
  const root: InlineNode[] = [];
  const stack: InlineNode[][] = [root];
  const parents: InlineNode[] = [];
  for (const token of tokens) {
    const level = stack[stack.length - 1];
    if (token.nesting === 1) {
      const node: InlineNode = { token, children: [] };
      level.push(node);
      parents.push(node);
      stack.push(node.children!);
    } else if (token.nesting === -1 && parents.length > 0) {
      parents.pop()!.close = token;
      stack.pop();
    } else {
      level.push({ token });
    }
  }
  return root;
}

function nodeLength(node: InlineNode): number {
  if (node.children) return node.children.reduce((sum, child) => sum + nodeLength(child), 0);
  return plainText([node.token]).length;
}

function flattenTree(nodes: readonly InlineNode[], out: Token[] = []): Token[] {
  for (const node of nodes) {
    out.push(node.token);
    if (node.children) {
      flattenTree(node.children, out);
      if (node.close) out.push(node.close);
    }
  }
  return out;
}

/**
 * The nodes after `offset` characters: cut inside a text or inside an element,
 * whose cut part keeps its kind and attributes. Empty nodes before the cut (a
 * task's check box) are handed to `before`.
 */
function cutAfter(nodes: readonly InlineNode[], offset: number, before: InlineNode[]): InlineNode[] {
  const rest: InlineNode[] = [];
  let remaining = offset;
  for (const node of nodes) {
    if (remaining <= 0) {
      rest.push(node);
      continue;
    }
    const length = nodeLength(node);
    if (length === 0 && !node.children) {
      before.push(node);
      continue;
    }
    if (remaining >= length) {
      remaining -= length;
      continue;
    }
    if (node.children) {
      rest.push({ ...node, children: cutAfter(node.children, remaining, before) });
    } else {
      const cut = Object.assign(Object.create(Object.getPrototypeOf(node.token)), node.token) as Token;
      cut.content = node.token.content.slice(remaining);
      rest.push({ token: cut });
    }
    remaining = 0;
  }
  return rest;
}

/** "Label: rest" items: the label alone, semibold, then the rest with its formatting. */
function labelItem(inline: Token, Token: TokenClass, escape: (s: string) => string): void {
  const children = inline.children ?? [];
  const plain = plainText(children);
  const split = splitListItemLabel(plain);
  if (!split) return;
  const before: InlineNode[] = [];
  const rest = cutAfter(inlineTree(children), split.splitAt, before);
  if (plainText(flattenTree(rest)).trim() === '') return;
  // The rest's span is an element of its own, so that a long item can be cut inside it.
  const restOpen = new Token('span_open', 'span', 1);
  restOpen.attrs = [['class', LABEL_REST_CLASSES]];
  inline.children = [
    ...flattenTree(before),
    htmlToken(Token, `<span class="${LABEL_CLASSES}">${escape(split.label)}:</span>`),
    restOpen,
    ...flattenTree(rest),
    new Token('span_close', 'span', -1),
  ];
}

/** The index of the token closing the one opened at `open`. */
function closingIndex(tokens: readonly Token[], open: number): number {
  let depth = 0;
  for (let i = open; i < tokens.length; i++) {
    depth += tokens[i].nesting;
    if (depth === 0) return i;
  }
  return tokens.length - 1;
}

function answerRules(md: Parser) {
  const escape = md.utils.escapeHtml;
  return (state: StateCore) => {
    const tokens = state.tokens;
    const Token = state.Token as unknown as TokenClass;
    for (const token of tokens) {
      withClasses(token);
      if (token.type === 'inline' && token.children) token.children = secureInline(boundedDepth(token.children), Token);
    }
    const lists: Token[] = [];
    for (let i = 0; i < tokens.length; i++) {
      const token = tokens[i];
      if (token.type === 'bullet_list_open' || token.type === 'ordered_list_open') lists.push(token);
      else if (token.type === 'bullet_list_close' || token.type === 'ordered_list_close') lists.pop();
      if (token.type !== 'list_item_open' || tokens[i + 1]?.type !== 'paragraph_open') continue;
      const inline = tokens[i + 2];
      if (taskItem(inline, Token)) {
        token.attrJoin('class', 'task-list-item');
        lists[lists.length - 1]?.attrJoin('class', 'contains-task-list');
      }
      // An item is a label line only when it holds one tight paragraph and nothing else.
      if (closingIndex(tokens, i) === i + 4 && tokens[i + 1].hidden) labelItem(inline, Token, escape);
    }
  };
}

/** The cells of a table's delimiter row, if `line` is one: its bars, give or take the outer ones. */
function columnsOf(state: StateBlock, line: number): number {
  if (line >= state.lineMax) return 0;
  let bars = 0;
  for (let i = state.bMarks[line] + state.tShift[line]; i < state.eMarks[line]; i++)
    if (state.src.charCodeAt(i) === 0x7c) bars += 1;
  return bars - 1;
}

function createRenderer(): Parser {
  const md = new MarkdownIt({ html: false, linkify: true, typographer: false });
  // Every address is checked by the rules above, which show a refused one as text.
  md.validateLink = () => true;
  md.core.ruler.push('answer_rules', answerRules(md));
  // A table of more columns than any answer needs is read as text: its rows could not be cut to a bounded size.
  const tableRule = md.block.ruler.__rules__.find((rule) => rule.name === 'table')!.fn;
  md.block.ruler.at(
    'table',
    (state, start, end, silent) => columnsOf(state, start + 1) <= TABLE_COLUMNS && tableRule(state, start, end, silent),
    { alt: ['paragraph', 'reference'] },
  );
  const table: RendererRule = (tokens, idx, options, _env, self) => {
    const token = tokens[idx];
    const tag = self.renderToken(tokens, idx, options);
    if (token.nesting === -1) return `${tag}</div>\n`;
    const wrapper = (token.meta?.wrapper as string | undefined) ?? TABLE_WRAPPER;
    return `<div class="${wrapper}">${tag}`;
  };
  md.renderer.rules.table_open = table;
  md.renderer.rules.table_close = table;
  return md;
}

let renderer: Parser | null = null;
const markdownIt = () => (renderer ??= createRenderer());

/**
 * Builds the parser and runs it once on a short text that uses its usual rules, so
 * that the first answer drawn pays for neither (a few tens of milliseconds in WebKit).
 */
export function prepareMarkdown(): void {
  markdownPieces('## A\n\n**b** *c* `d` https://e.example [f](https://g.example)\n\n- h\n1. i\n\n> j\n\n```\nk\n```');
}

/** The HTML of a whole text at once. */
export function renderMarkdown(text: string): string {
  return markdownPieces(text).join('');
}

/**
 * The HTML of a text in pieces, in order, each about PIECE_CHARS long at most,
 * cut between blocks or inside a long one; `more` when the text is a part of a
 * longer one that goes on after it. A usual answer is one piece.
 */
export function markdownPieces(text: string, more = false): string[] {
  const md = markdownIt();
  const env = {};
  return splitIntoPieces(md, env, md.parse(text, env), more);
}
