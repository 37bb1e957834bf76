import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

// Which properties a utility sets, coarsely: two classes can conflict only when
// they share one of these (under the same variants). Roots not listed share one
// family, so that any two of them are resolved by the full merge.
const SIDES: Readonly<Record<string, readonly string[]>> = {
  '': ['t', 'r', 'b', 'l'],
  x: ['r', 'l'],
  y: ['t', 'b'],
  t: ['t'],
  r: ['r'],
  b: ['b'],
  l: ['l'],
  s: ['l'],
  e: ['r'],
};
const DISPLAY = new Set(['block', 'flex', 'grid', 'hidden', 'contents', 'table', 'inline', 'flow', 'list']);
const POSITION = new Set(['static', 'fixed', 'absolute', 'relative', 'sticky']);
const OWN_FAMILY = new Set([
  'bg',
  'rounded',
  'gap',
  'items',
  'justify',
  'self',
  'content',
  'place',
  'shadow',
  'outline',
  'opacity',
  'cursor',
  'z',
  'tracking',
  'order',
  'transition',
  'duration',
  'animate',
  'select',
  'pointer',
  'object',
  'list',
]);

const TEXT_SIZE = /^(xs|sm|base|md|lg|\d*xl)$/;
const TEXT_ALIGN = new Set(['left', 'center', 'right', 'justify', 'start', 'end']);
const TEXT_WRAP = new Set(['wrap', 'nowrap', 'balance', 'pretty']);
const FONT_WEIGHT = new Set([
  'thin',
  'extralight',
  'light',
  'normal',
  'medium',
  'semibold',
  'bold',
  'extrabold',
  'black',
]);
const BORDER_STYLE = new Set(['solid', 'dashed', 'dotted', 'double', 'hidden', 'none']);

/** What a utility's value is: a length, a colour, a name, or something the merge alone can tell. */
function valueKind(rest: string): 'length' | 'colour' | 'name' | 'unknown' {
  // An opacity or line-height after a slash does not change what the value is.
  const value = rest.startsWith('[') ? rest.slice(0, rest.indexOf(']') + 1) : rest.split('/')[0];
  if (value.startsWith('[')) {
    if (/^\[(length:)?-?[\d.]+[a-z%]*\]$/.test(value)) return 'length';
    if (/^\[(color:)?(#|rgba?\(|hsla?\(|okl(ch|ab)\()/.test(value)) return 'colour';
    return 'unknown';
  }
  return value === '' || value.startsWith('(') ? 'unknown' : 'name';
}

// Text, font, border and ring utilities each set one of a few properties, told
// apart by their value; anything unclear counts as setting all of them.
function textFamilies(rest: string): string[] {
  const kind = valueKind(rest);
  const name = rest.split('/')[0];
  if (kind === 'length' || (kind === 'name' && TEXT_SIZE.test(name))) return ['text-size'];
  if (kind === 'colour') return ['text-colour'];
  if (kind === 'unknown') return ['text-size', 'text-colour'];
  if (TEXT_ALIGN.has(name)) return ['text-align'];
  if (TEXT_WRAP.has(name)) return ['text-wrap'];
  if (name === 'ellipsis' || name === 'clip') return ['overflow'];
  if (name.startsWith('shadow')) return ['text-shadow'];
  return ['text-colour'];
}

function fontFamilies(rest: string): string[] {
  if (rest.startsWith('stretch')) return ['font-stretch'];
  if (valueKind(rest) !== 'name' || /^\d/.test(rest)) return ['font-weight', 'font-family'];
  return [FONT_WEIGHT.has(rest) ? 'font-weight' : 'font-family'];
}

function borderFamilies(rest: string): string[] {
  if (rest === '' || /^\d+$/.test(rest) || /^[xytrblse](-\d+)?$/.test(rest)) return ['border-width'];
  if (BORDER_STYLE.has(rest)) return ['border-style'];
  if (rest === 'collapse' || rest === 'separate' || rest.startsWith('spacing')) return ['border-table'];
  const kind = valueKind(rest);
  if (kind === 'length') return ['border-width'];
  if (kind === 'colour') return ['border-colour'];
  // One side's colour, or a value only the merge can read.
  if (kind === 'unknown' || /^[xytrblse]-/.test(rest)) return ['border-width', 'border-colour'];
  return ['border-colour'];
}

function ringFamilies(rest: string): string[] {
  if (rest.startsWith('offset')) return ['ring-offset'];
  if (rest === 'inset') return ['ring-inset'];
  if (rest === '' || /^\d+$/.test(rest)) return ['ring-width'];
  const kind = valueKind(rest);
  if (kind === 'length') return ['ring-width'];
  if (kind === 'unknown') return ['ring-width', 'ring-colour'];
  return ['ring-colour'];
}

function families(utility: string): string[] {
  const name = utility.replace(/^!/, '').replace(/^-/, '');
  const dash = name.indexOf('-');
  const root = dash < 0 ? name : name.slice(0, dash);
  const rest = dash < 0 ? '' : name.slice(dash + 1);
  const spacing = /^([pm])([xytrblse]?)$/.exec(root);
  if (spacing) return SIDES[spacing[2]].map((side) => spacing[1] + side);
  if (root === 'w' || root === 'h') return [root];
  if (root === 'size') return ['w', 'h'];
  if (root === 'min' || root === 'max') return [`${root}-${rest.split('-')[0]}`];
  if (root === 'flex')
    return [
      rest === '' ? 'display' : /^(row|col)/.test(rest) ? 'flex-direction' : /wrap/.test(rest) ? 'flex-wrap' : 'flex',
    ];
  if (DISPLAY.has(root) && (rest === '' || root === 'inline' || root === 'table' || root === 'flow'))
    return ['display'];
  if (POSITION.has(root) && rest === '') return ['position'];
  if (root === 'inset' || ['top', 'right', 'bottom', 'left', 'start', 'end'].includes(root)) return ['inset'];
  // The flex shorthand sets grow, shrink and basis.
  if (root === 'shrink' || root === 'grow' || root === 'basis') return ['flex'];
  // A size sets the line height too.
  if (root === 'leading') return ['text-size'];
  if (root === 'text') return textFamilies(rest);
  if (root === 'font') return fontFamilies(rest);
  if (root === 'border') return borderFamilies(rest);
  if (root === 'ring') return ringFamilies(rest);
  if (root === 'overflow' || root === 'truncate' || root === 'whitespace') return ['overflow'];
  if (OWN_FAMILY.has(root)) return [root];
  return ['other'];
}

/** False when no two of the classes can touch the same property: joining them is their merge. */
function mayConflict(classes: string): boolean {
  const seen = new Set<string>();
  for (const name of classes.split(' ')) {
    if (name === '') continue;
    // Variants ("hover:", "md:") and arbitrary values may hold a colon; the utility is what follows the last one outside brackets.
    const cut = name.lastIndexOf(':', name.indexOf('[') < 0 ? undefined : name.indexOf('['));
    const variants = cut < 0 ? '' : name.slice(0, cut + 1);
    for (const family of families(name.slice(cut + 1))) {
      const key = variants + family;
      if (seen.has(key)) return true;
      seen.add(key);
    }
  }
  return false;
}

/**
 * Joins class names, drops empty ones, and lets a later utility win over a
 * conflicting earlier one. Class lists whose utilities cannot conflict, the
 * usual case, are only joined: the full merge, whose set-up costs the first
 * screen, runs only where a conflict is possible.
 */
export function mergeClassNames(...classNames: ClassValue[]): string {
  const joined = clsx(classNames);
  return mayConflict(joined) ? twMerge(joined) : joined;
}
