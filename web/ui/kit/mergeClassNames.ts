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
  'border',
  'rounded',
  'gap',
  'items',
  'justify',
  'self',
  'content',
  'place',
  'shadow',
  'ring',
  'outline',
  'opacity',
  'cursor',
  'z',
  'font',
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
  if (root === 'text' || root === 'leading') return ['text'];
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
