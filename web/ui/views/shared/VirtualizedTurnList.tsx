import type { CSSProperties, ReactNode } from 'react';
import type { Turn } from '@core/service/types';

export interface VirtualizedTurnListProps<T = Turn> {
  turns: readonly T[];
  renderTurn: (turn: T, position: number) => ReactNode;
  spacing?: number;
  className?: string;
  style?: CSSProperties;
}

/**
 * Every turn in order, each in its own block followed by the spacing. Not windowed:
 * the views give it an automatic height and scroll to a new turn themselves.
 */
export function VirtualizedTurnList<T = Turn>({
  turns,
  renderTurn,
  spacing = 16,
  className,
  style,
}: VirtualizedTurnListProps<T>) {
  return (
    <div className={className} style={{ width: '100%', ...style }}>
      {turns.map((turn, position) => (
        <div key={position} style={{ paddingBottom: spacing }}>
          {renderTurn(turn, position)}
        </div>
      ))}
    </div>
  );
}

export default VirtualizedTurnList;
