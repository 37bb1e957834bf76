import { describe, expect, it } from 'vitest';
import type { Turn } from '@core/service/types';
import { lastEntryName, nextTurnIndex, normalizeTurnList, placeTurn, removeCancelled, withProvisional } from './turns';

const debate = (index: number | undefined, mode = 'balanced'): Turn => ({
  turn_index: index,
  strategy_params: { action: 'continue', debate_mode: mode },
  cycles: [],
});
const analysis = (index: number, id: string | undefined, text = 'x'): Turn => ({
  turn_index: index,
  strategy_params: { action: 'generate_synthesis', synthesis_id: id, synthesis_text: text },
  cycles: [],
});
const shape = (turns: readonly Turn[]) =>
  turns.map(
    (t) =>
      `${t.turn_index ?? '-'}${t.strategy_params?.action === 'generate_synthesis' ? 'a' : 't'}${
        t.strategy_params?.synthesis_text ?? t.strategy_params?.debate_mode ?? ''
      }`,
  );

describe('placeTurn', () => {
  it.each<[string, Turn[], Turn, string[]]>([
    ['appended after the highest index', [debate(0), debate(1)], debate(2), ['0tbalanced', '1tbalanced', '2tbalanced']],
    [
      'a debate turn replaces the one of its index',
      [debate(0), debate(1)],
      debate(1, 'critical'),
      ['0tbalanced', '1tcritical'],
    ],
    [
      'an analysis never replaces the debate turn of its index',
      [debate(0), debate(1)],
      analysis(1, 's1'),
      ['0tbalanced', '1tbalanced', '1ax'],
    ],
    [
      'a debate turn never replaces the analysis of its index, and goes before it',
      [debate(0), analysis(1, 's1')],
      debate(1),
      ['0tbalanced', '1tbalanced', '1ax'],
    ],
    [
      'an analysis replaces the one of its id',
      [debate(0), analysis(0, 's0', 'old')],
      analysis(0, 's0', 'new'),
      ['0tbalanced', '0anew'],
    ],
    [
      'two analyses of one index with their own ids both stay',
      [debate(0), analysis(0, 's0')],
      analysis(0, 's1', 'y'),
      ['0tbalanced', '0ax', '0ay'],
    ],
    ['a record without index goes last', [debate(0)], debate(undefined), ['0tbalanced', '-tbalanced']],
  ])('%s', (_case, turns, turn, expected) => {
    expect(shape(placeTurn(turns, turn))).toEqual(expected);
  });

  it('a stored list keeps each record once, at its last copy, in index order', () => {
    const list = normalizeTurnList([
      debate(0),
      analysis(0, 's0', 'old'),
      debate(2),
      analysis(0, 's0', 'new'),
      debate(1),
      debate(2, 'critical'),
    ]);
    expect(shape(list)).toEqual(['0tbalanced', '0anew', '1tbalanced', '2tcritical']);
  });
});

describe('indexes, cancel and names', () => {
  it.each<[Turn[], number]>([
    [[], 0],
    [[debate(0), debate(1)], 2],
    // The service numbers analyses like turns: the next turn comes after the analysis.
    [[debate(0), debate(1), analysis(2, 's')], 3],
  ])('next index of %j is %i', (turns, next) => {
    expect(nextTurnIndex(turns)).toBe(next);
  });

  it.each<[string, Turn[], number, string[]]>([
    ['the last record of the index goes', [debate(0), debate(1), analysis(1, 's')], 1, ['0tbalanced', '1tbalanced']],
    ['the only one of its index', [debate(0), analysis(1, 's'), debate(2)], 2, ['0tbalanced', '1ax']],
    ['an index not held changes nothing', [debate(0), debate(1)], 7, ['0tbalanced', '1tbalanced']],
  ])('cancel: %s', (_case, turns, deleted, expected) => {
    expect(shape(removeCancelled(turns, deleted))).toEqual(expected);
  });

  it.each<[string, Turn[], ReturnType<typeof lastEntryName>]>([
    ['nothing', [], null],
    ['the initial turn', [debate(0)], { kind: 'initial' }],
    ['a turn by its number among the turns', [debate(0), analysis(1, 's'), debate(2)], { kind: 'turn', number: 1 }],
    [
      'an analysis by its number among the analyses',
      [debate(0), debate(1), analysis(2, 's')],
      { kind: 'analysis', number: 1 },
    ],
  ])('the last entry of %s', (_case, turns, name) => {
    expect(lastEntryName(turns)).toEqual(name);
  });

  it('the provisional turn is listed until a debate turn takes its index', () => {
    const provisional = debate(2, 'streaming');
    expect(shape(withProvisional([debate(0), analysis(2, 's')], provisional))).toEqual([
      '0tbalanced',
      '2ax',
      '2tstreaming',
    ]);
    expect(withProvisional([debate(0), debate(2)], provisional)).toHaveLength(2);
  });
});
