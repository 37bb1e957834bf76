// A trilogue on a narrow window: one tab per model, that model's answer in each turn.
import { useState } from 'react';
import type { SynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import type { Turn } from '@core/service/types';
import type { FallbackInfo, TrilogueItemLookup } from '@core/trilogue/pivot';
import { Badge } from '@ui/kit';
import { countsBefore } from './rowCounts';
import { TrilogueModelCell, TrilogueSynthesisRow, TurnHeader, UserMessageBox } from './TrilogueRows';

export interface TrilogueTabbedLayoutProps {
  modelIds: readonly string[];
  displayTimeline: readonly Turn[];
  getItemForTurn: TrilogueItemLookup;
  getModelDisplayName: (id: string) => string;
  onTurnClick: (turnIndex: number) => void;
  highlightedTurnIndex: number | null;
  modelFallbacks: Record<string, FallbackInfo>;
  /** the next-turn card, given only with turns and a configuration */
  nextTurnCard?: React.ReactNode;
}

export function TrilogueTabbedLayout({
  modelIds,
  displayTimeline,
  getItemForTurn,
  getModelDisplayName,
  onTurnClick,
  highlightedTurnIndex,
  modelFallbacks,
  nextTurnCard,
}: TrilogueTabbedLayoutProps) {
  const [selected, setSelected] = useState<string | null>(null);
  const current = selected && modelIds.includes(selected) ? selected : (modelIds[0] ?? null);
  const errorCount = (model: string) =>
    displayTimeline.filter(
      (turn) => !isSynthesisPseudoTurn(turn) && getItemForTurn(model, turn.turn_index ?? -1)?.status === 'error',
    ).length;
  const counts = countsBefore(displayTimeline);
  return (
    <div className="flex flex-col gap-4" data-testid="trilogue-tabbed">
      <div role="tablist" className="flex gap-1 overflow-x-auto border-b border-border">
        {modelIds.map((model) => {
          const errors = errorCount(model);
          return (
            <button
              key={model}
              role="tab"
              type="button"
              aria-selected={model === current}
              className={
                model === current
                  ? 'border-b-2 border-[#291934] px-3 py-2 text-sm font-semibold'
                  : 'px-3 py-2 text-sm text-muted-foreground'
              }
              onClick={() => setSelected(model)}
              data-testid="trilogue-tab"
            >
              {getModelDisplayName(model)}
              {errors > 0 && (
                <Badge variant="error" className="ml-1" data-testid="trilogue-tab-errors">
                  {errors}
                </Badge>
              )}
            </button>
          );
        })}
      </div>
      {displayTimeline.map((turn, position) => {
        if (isSynthesisPseudoTurn(turn)) {
          return (
            <TrilogueSynthesisRow
              key={`a-${position}`}
              turn={turn as unknown as SynthesisPseudoTurn}
              synthesisIndex={counts[position].analyses}
              onTurnClick={onTurnClick}
              highlightedTurnIndex={highlightedTurnIndex}
              getModelDisplayName={getModelDisplayName}
              normalTurnsBeforeCount={counts[position].debate}
            />
          );
        }
        const index = turn.turn_index ?? 0;
        const item = current ? getItemForTurn(current, index) : undefined;
        // A duplicated index was merged into one answer by the pivot: it is shown once.
        if (!item || !current || counts[position].repeated) return null;
        return (
          <div
            key={`t-${position}`}
            className="flex flex-col gap-3"
            data-turn-index={index}
            data-testid="trilogue-tab-turn"
          >
            <TurnHeader turn={turn} turnIndex={index} number={index} />
            {turn.user_message && <UserMessageBox text={turn.user_message} />}
            <TrilogueModelCell
              item={item}
              modelName={getModelDisplayName(current)}
              highlightedTurnIndex={highlightedTurnIndex}
              getModelDisplayName={getModelDisplayName}
              fallbackInfo={modelFallbacks[current]}
            />
          </div>
        );
      })}
      {nextTurnCard}
    </div>
  );
}
