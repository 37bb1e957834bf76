// The interface's own English texts, as they are meant to read once i18next
// has picked a form: a plural form of one area must not shadow another's text.
import { i18n } from './index';
import { mergeResourceBundles, SUPPORTED_LANGUAGES, type ResourceBundle, type TranslationTree } from './languages';

const bundles = import.meta.glob<{ default: ResourceBundle }>('./resources/*.ts', { eager: true });

beforeAll(async () => {
  await i18n.changeLanguage('en-US');
});

test.each([
  ['strategies:crossDialogue.turnCard.crossTurn', { number: 3 }, 'Cross turn #3'],
  ['strategies:crossDialogue.view.messages.afterTurn', { number: 2 }, 'after Turn #2'],
  ['strategies:crossDialogue.turnCard.lengthCharacters', { count: 5 }, 'Length: 5 characters'],
  ['strategies:crossDialogue.turnCard.byRouter', {}, 'the router'],
  [
    'errors:confirmDeleteTurn',
    { turnIndex: 4 },
    'Do you really want to delete turn #4?\n\nThis action is irreversible.',
  ],
  ['errors:sessionRestoringBackend', {}, 'Syncing with server...'],
  ['errors:initialTurnFailed', {}, 'Error launching initial dialogue'],
  ['errors:continueTurnFailed', {}, 'Error continuing dialogue'],
  ['strategies:crossDialogue.view.actions.saved', {}, 'Session saved'],
  ['strategies:crossDialogue.view.actions.unsaved', {}, 'Unsaved changes - Click to save'],
  ['strategies:crossDialogue.view.actions.saveSession', {}, 'Save current session'],
  [
    'strategies:crossDialogue.view.errors.missingConfiguration',
    {},
    'Missing configuration. Please restart an initial turn.',
  ],
  ['strategies:crossTrilogueAdaptive.view.tooltips.copySession', {}, 'Copy session to clipboard'],
  ['strategies:crossTrilogue.view.messages.sessionTurnsOnly', { turns: 1, count: 1, turnsPlural: '' }, '1 turn'],
  ['strategies:crossTrilogue.view.messages.sessionTurnsOnly', { turns: 3, count: 3, turnsPlural: 's' }, '3 turns'],
  [
    'strategies:crossDialogue.view.errors.modelsNotAvailable',
    { models: 'x (désactivé)' },
    'The following models are not available: x (désactivé). Check your API keys and try again.',
  ],
])('%s reads %j', (key, options, text) => {
  expect(i18n.t(key, options)).toBe(text);
});

test.each([
  ['fr-FR', 'strategies:crossDialogue.view.stats.available', 1, 'disponible'],
  ['fr-FR', 'strategies:crossDialogue.view.stats.available', 3, 'disponibles'],
  ['de', 'strategies:crossDialogue.view.messages.sessionTurnsOnly', 2, '2 Runden'],
  ['pl', 'strategies:crossDialogue.turnCard.lengthCharacters', 3, 'Długość: 3 znaki'],
  ['pl', 'strategies:crossDialogue.turnCard.lengthCharacters', 5, 'Długość: 5 znaków'],
])('in %s, %s with %i reads %j', async (language, key, count, text) => {
  await i18n.changeLanguage(language);
  expect(i18n.t(key, { count, turns: count })).toBe(text);
  await i18n.changeLanguage('en-US');
});

/** Every leaf of one file: "ns:a.b" -> text. */
function leaves(tree: Partial<Record<string, TranslationTree>> | undefined): Map<string, string> {
  const found = new Map<string, string>();
  const walk = (node: TranslationTree, prefix: string) => {
    for (const [k, v] of Object.entries(node)) {
      if (typeof v === 'string') found.set(prefix + k, v);
      else walk(v, `${prefix}${k}.`);
    }
  };
  for (const [ns, node] of Object.entries(tree ?? {})) if (node) walk(node, `${ns}:`);
  return found;
}

test.each([...SUPPORTED_LANGUAGES])('in %s, no area redefines or shadows another area’s text', (language) => {
  const seen = new Map<string, { file: string; text: string }>();
  const clashes: string[] = [];
  for (const [path, module] of Object.entries(bundles)) {
    for (const [key, text] of leaves(module.default[language])) {
      const before = seen.get(key);
      if (before && before.text !== text) clashes.push(`${key}: ${before.file} / ${path}`);
      seen.set(key, { file: path, text });
    }
  }
  // A plain text beside plural forms of the same key is never shown when a count is given.
  const all = leaves(mergeResourceBundles(Object.values(bundles).map((m) => m.default))[language]);
  for (const key of all.keys()) {
    const base = key.replace(/_(one|few|many|other)$/, '');
    if (base !== key && all.has(base)) clashes.push(`${base} has a plain text and plural forms`);
  }
  expect([...new Set(clashes)]).toEqual([]);
});
