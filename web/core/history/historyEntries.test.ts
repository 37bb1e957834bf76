import { buildHistoryEntries, findSimilarPairs } from './historyEntries';
import { findDeprecatedModels, formatDeprecatedModelsNotice } from './deprecatedModels';

const analysis = { cycles: [], strategy_params: { action: 'generate_synthesis' } };
const debate = { cycles: [], strategy_params: { action: 'continue' } };

test('rows from both stores: turn counts leave analyses out, previews are cut, duplicates merged', () => {
  const { entries, mergedDuplicates } = buildHistoryEntries(
    [
      {
        id: 'a',
        title: 'x'.repeat(71),
        createdAt: '2026-01-02T00:00:00Z',
        turns: [debate, analysis, debate],
        turnCount: 9,
        strategyId: 'cross_dialogue',
      },
      { id: 'b', config: { initialPrompt: 'Prompt only' }, createdAt: '2026-01-03T00:00:00Z', turnCount: 2 },
      { id: 'c', createdAt: '2026-01-01T00:00:00Z', turnCount: 1 },
    ],
    [
      { sessionId: 'b', title: 'Legacy', createdAt: '2026-01-03T00:00:00Z', turnCount: 2 },
      { sessionId: 'c', title: 'More turns', createdAt: '2025-01-01T00:00:00Z', turnCount: 4 },
      { sessionId: 'd', title: 'Only legacy', createdAt: '2025-06-01T00:00:00Z', turnCount: 1, cost_total: 0.5 },
    ],
    'New session',
  );
  expect(entries.map((e) => [e.id, e.preview, e.turnCount])).toEqual([
    ['b', 'Prompt only', 2],
    ['a', `${'x'.repeat(70)}...`, 2],
    ['d', 'Only legacy', 1],
    ['c', 'More turns', 4],
  ]);
  expect(entries[0].initialPrompt).toBe('Prompt only');
  expect(mergedDuplicates).toEqual(['b', 'c']);
});

test('bad stored records give plain rows or none, never an error', () => {
  const { entries } = buildHistoryEntries(
    [
      null,
      'x',
      { id: 7 },
      { id: 'ok', title: 42, createdAt: 'garbage', turns: 'many', turnCount: 'two', cost_total: 'NaN', config: 'no' },
    ],
    [{ sessionId: null }, [], { sessionId: 'm', createdAt: {}, turnCount: Infinity }],
    'New session',
  );
  expect(entries.map((e) => [e.id, e.preview, e.turnCount, e.cost_total, e.date.getTime()])).toEqual([
    ['ok', 'New session', 0, 0, 0],
    ['m', 'New session', 0, 0, 0],
  ]);
});

test('similar rows: same title, strategy and turn count, created within a minute', () => {
  const { entries } = buildHistoryEntries(
    [
      { id: '1', title: ' T ', strategyId: 's', turnCount: 2, createdAt: '2026-01-01T00:00:00Z' },
      { id: '2', title: 'T', strategyId: 's', turnCount: 2, createdAt: '2026-01-01T00:00:59Z' },
      { id: '3', title: 'T', strategyId: 's', turnCount: 2, createdAt: '2026-01-01T00:02:00Z' },
    ],
    [],
    'New session',
  );
  expect(findSimilarPairs(entries).map(([a, b]) => [a.id, b.id])).toEqual([['2', '1']]);
});

test('the retired-model notice', () => {
  const found = findDeprecatedModels(['gpt-4o', 'grok-2', 'mistral-tiny', 7]);
  expect(found).toEqual([
    { modelId: 'grok-2', replacedBy: 'grok-4' },
    { modelId: 'mistral-tiny', replacedBy: null },
  ]);
  expect(formatDeprecatedModelsNotice(found)).toBe(
    [
      '⚠️  Cette session utilise des modèles dépréciés :',
      '',
      '• grok-2  →  remplacé automatiquement par  grok-4',
      '• mistral-tiny  →  retiré (aucun remplacement automatique disponible)',
      '',
      'La session sera chargée normalement.',
      'Lors de la poursuite, les modèles listés ci-dessus seront substitués automatiquement par leurs équivalents actuels.',
    ].join('\n'),
  );
  expect(formatDeprecatedModelsNotice([])).toBe('');
  expect(findDeprecatedModels(['constructor', 'toString'])).toEqual([]);
});
