// Every translation key the source names exists in all eleven languages: a key
// missing everywhere shows raw on screen, which the bundle checks cannot see.
import {
  mergeResourceBundles,
  NAMESPACES,
  SUPPORTED_LANGUAGES,
  type ResourceBundle,
  type TranslationTree,
} from './languages';

const sources = import.meta.glob<string>(['../core/**/*.{ts,tsx}', '../state/**/*.{ts,tsx}', '../ui/**/*.{ts,tsx}'], {
  query: '?raw',
  import: 'default',
  eager: true,
});
const bundles = import.meta.glob<{ default: ResourceBundle }>('./resources/*.ts', { eager: true });
const merged = mergeResourceBundles(Object.values(bundles).map((m) => m.default));

const NS = NAMESPACES.join('|');
// A namespaced key as a quoted or template text: 'ns:a.b', `ns:a.${x}.c`.
const KEY_PART = String.raw`(?:[A-Za-z0-9_.]|\$\{[^}\`]*\})`;
const KEY_TEXT = new RegExp(`(['"\`])((?:${NS}):${KEY_PART}*)\\1`, 'g');
// A template text that goes on from an expression: `${keys}.messages.x`.
const CONTINUED = new RegExp(String.raw`\`\$\{([A-Za-z_.]+)\}(\.${KEY_PART}+)\``, 'g');
const PLACEHOLDER = /\$\{[^}]*\}/g;

/** Every leaf key ("ns:a.b") and every inner node ("ns:a") of a language. */
function keysOf(language: string): { leaves: Set<string>; nodes: Set<string> } {
  const leaves = new Set<string>();
  const nodes = new Set<string>();
  const walk = (tree: TranslationTree, prefix: string) => {
    nodes.add(prefix.slice(0, -1));
    for (const [k, v] of Object.entries(tree)) {
      if (typeof v === 'string') leaves.add(`${prefix}${k}`);
      else walk(v, `${prefix}${k}.`);
    }
  };
  for (const [ns, tree] of Object.entries(merged[language] ?? {})) walk(tree, `${ns}:`);
  return { leaves, nodes };
}

/** The values an expression may hold, from the plain texts given to a name of that file (or to a `keys:` field). */
function prefixCandidates(expression: string, file: string, all: string): string[] {
  const name = expression.split('.').pop()!;
  const found: string[] = [];
  for (const m of file.matchAll(new RegExp(`\\b(?:const|let)\\s+${name}\\s*=\\s*([^;]+);`, 'g'))) {
    const rhs = m[1];
    for (const q of rhs.matchAll(/'([^']+)'/g)) found.push(q[1]);
    const continued = /^`\$\{([A-Za-z_.]+)\}([^`]*)`$/.exec(rhs.trim());
    if (continued) for (const p of prefixCandidates(continued[1], file, all)) found.push(p + continued[2]);
  }
  if (found.length === 0) for (const m of all.matchAll(new RegExp(`\\b${name}:\\s*'([^']+)'`, 'g'))) found.push(m[1]);
  return found.filter((p) => new RegExp(`^(?:${NS}):`).test(p));
}

interface Named {
  key: string;
  file: string;
}

function namedKeys(): Named[] {
  const all = Object.values(sources).join('\n');
  const named: Named[] = [];
  for (const [path, text] of Object.entries(sources)) {
    if (/\.test\.tsx?$/.test(path)) continue;
    const file = path.replace(/^\.\.\//, '');
    for (const m of text.matchAll(KEY_TEXT)) named.push({ key: m[2], file });
    for (const m of text.matchAll(CONTINUED)) {
      const prefixes = prefixCandidates(m[1], text, all);
      for (const prefix of prefixes) named.push({ key: prefix + m[2], file });
    }
  }
  return named;
}

/** A key with `${…}` parts stands for every key it can expand to; it must expand to at least one. */
function resolves(key: string, leaves: Set<string>, nodes: Set<string>): boolean {
  const plain = (k: string) =>
    leaves.has(k) ||
    leaves.has(`${k}_one`) ||
    leaves.has(`${k}_other`) ||
    nodes.has(k) ||
    nodes.has(k.replace(/\.$/, ''));
  if (!key.includes('${')) return plain(key);
  const pattern = new RegExp(
    `^${key
      .split(PLACEHOLDER)
      .map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))
      .join('[^:]+')}(_one|_other)?$`,
  );
  return [...leaves, ...nodes].some((k) => pattern.test(k));
}

const named = namedKeys();

test('the source names translation keys, template keys included', () => {
  expect(named.length).toBeGreaterThan(500);
  expect(named.some((n) => n.key.includes('${'))).toBe(true);
});

test.each([...SUPPORTED_LANGUAGES])('every key the source names exists in %s', (language) => {
  const { leaves, nodes } = keysOf(language);
  const missing = [...new Set(named.filter((n) => !resolves(n.key, leaves, nodes)).map((n) => `${n.key} (${n.file})`))];
  expect(missing).toEqual([]);
});
