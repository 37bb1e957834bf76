// What comes up to each entry of a trilogue timeline: debate turns and analyses
// counted so far, and whether a debate index was already shown.
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import type { Turn } from '@core/service/types';

export interface RowCount {
  /** debate turns up to and including this entry */
  debate: number;
  /** analyses up to and including this entry */
  analyses: number;
  repeated: boolean;
}

export function countsBefore(list: readonly Turn[]): RowCount[] {
  let debate = 0;
  let analyses = 0;
  const seen = new Set<number>();
  return list.map((turn) => {
    if (isSynthesisPseudoTurn(turn)) {
      analyses += 1;
      return { debate, analyses, repeated: false };
    }
    const index = turn.turn_index ?? 0;
    if (seen.has(index)) return { debate, analyses, repeated: true };
    seen.add(index);
    debate += 1;
    return { debate, analyses, repeated: false };
  });
}
