// The turn list of a session: where a completed turn goes, the index the next one
// takes, what a cancel removes, and how the entries are named on screen.
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import type { Turn } from '@core/service/types';

const indexOf = (turn: Turn): number | null =>
  typeof turn.turn_index === 'number' && turn.turn_index >= 0 ? turn.turn_index : null;

/** Sort key: by index, a debate turn before an analysis of the same index, records without index last. */
function rank(turn: Turn): [number, number] {
  const index = indexOf(turn);
  return [index ?? Number.POSITIVE_INFINITY, isSynthesisPseudoTurn(turn) ? 1 : 0];
}

function before(a: Turn, b: Turn): boolean {
  const [ia, ka] = rank(a);
  const [ib, kb] = rank(b);
  return ia < ib || (ia === ib && ka < kb);
}

const analysisId = (turn: Turn): unknown => turn.strategy_params?.synthesis_id;

/** Whether two records are the same one: an analysis by its id when it has one, else kind and index. */
function sameRecord(a: Turn, b: Turn): boolean {
  const analysis = isSynthesisPseudoTurn(a);
  if (analysis !== isSynthesisPseudoTurn(b)) return false;
  if (analysis && typeof analysisId(a) === 'string') return analysisId(a) === analysisId(b);
  return indexOf(a) !== null && indexOf(a) === indexOf(b);
}

/**
 * Places a completed turn: it replaces the same record (a debate turn of its
 * index, an analysis of its id), else goes in index order after the records that
 * do not come after it. The service numbers analyses like turns, so an analysis
 * never takes a debate turn's place, nor the other way round.
 */
export function placeTurn(turns: readonly Turn[], turn: Turn): Turn[] {
  const same = turns.findIndex((t) => sameRecord(t, turn));
  if (same >= 0) return turns.map((t, i) => (i === same ? turn : t));
  let at = turns.length;
  while (at > 0 && before(turn, turns[at - 1])) at -= 1;
  return [...turns.slice(0, at), turn, ...turns.slice(at)];
}

/** A stored list as the session holds it: each record placed in turn, so a later copy replaces an earlier one. */
export function normalizeTurnList(turns: readonly Turn[]): Turn[] {
  // Stored lists are in order with each record once: that is checked in one pass, not placed record by record.
  if (inOrderOnce(turns)) return [...turns];
  return turns.reduce<Turn[]>((list, turn) => (turn && typeof turn === 'object' ? placeTurn(list, turn) : list), []);
}

/** Each record after the one before it, and no analysis twice: the list placing would give back. */
function inOrderOnce(turns: readonly Turn[]): boolean {
  const analyses = new Set<unknown>();
  for (let i = 0; i < turns.length; i++) {
    const turn = turns[i];
    if (!turn || typeof turn !== 'object' || (i > 0 && !before(turns[i - 1], turn))) return false;
    const id = isSynthesisPseudoTurn(turn) ? analysisId(turn) : undefined;
    if (typeof id === 'string') {
      if (analyses.has(id)) return false;
      analyses.add(id);
    }
  }
  return true;
}

/** The index the service gives the next record: one past the highest, analyses included. */
export function nextTurnIndex(turns: readonly Turn[]): number {
  return turns.reduce((next, t) => Math.max(next, (indexOf(t) ?? -1) + 1), 0);
}

/**
 * What a cancel removes: the service deleted its last record, whose index it
 * names; only the last record with that index goes, so an analysis sharing the
 * index of the turn before it (or that turn) stays.
 */
export function removeCancelled(turns: readonly Turn[], deletedIndex: number): Turn[] {
  let at = -1;
  turns.forEach((t, i) => {
    if ((indexOf(t) ?? 0) === deletedIndex) at = i;
  });
  return at < 0 ? [...turns] : turns.filter((_, i) => i !== at);
}

export const debateTurnsOf = (turns: readonly Turn[]): Turn[] => turns.filter((t) => !isSynthesisPseudoTurn(t));
export const analysisTurnsOf = (turns: readonly Turn[]): Turn[] => turns.filter((t) => isSynthesisPseudoTurn(t));

/** The list shown: the records, then the provisional turn while no record holds its index. */
export function withProvisional(turns: readonly Turn[], provisional: Turn | null): Turn[] {
  if (!provisional) return [...turns];
  const index = indexOf(provisional);
  const taken = turns.some((t) => indexOf(t) === index && !isSynthesisPseudoTurn(t));
  return taken ? [...turns] : [...turns, provisional];
}

/** How the screens name an entry: the initial turn, a turn by its number among the turns, an analysis by its number. */
export type EntryName = { kind: 'initial' } | { kind: 'turn'; number: number } | { kind: 'analysis'; number: number };

/** The name of the last entry of a list, as its card shows it. */
export function lastEntryName(turns: readonly Turn[]): EntryName | null {
  if (turns.length === 0) return null;
  const last = turns[turns.length - 1];
  if (isSynthesisPseudoTurn(last)) return { kind: 'analysis', number: analysisTurnsOf(turns).length };
  const number = debateTurnsOf(turns).length - 1;
  return number === 0 ? { kind: 'initial' } : { kind: 'turn', number };
}
