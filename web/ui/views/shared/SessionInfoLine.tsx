// The session facts under a strategy title, shown while the session toggle is on.
import type { ReactNode } from 'react';
import { useSettingsStore } from '@state/settings/settingsStore';
import { FactLine, SessionFact } from './SessionFacts';
import { SESSION_INFO_LINE_ID } from './SessionStickyHeader';
import { strategyViewStyles } from './strategyViewStyles';

export interface SessionInfoLineProps {
  strategyTitle: string;
  hasMetrics: boolean;
  hasTurns: boolean;
  /** the facts, each a `SessionFact` */
  sessionInfoChildren: ReactNode;
  extraInfoChildren?: ReactNode;
}

export function SessionInfoLine({
  strategyTitle,
  hasMetrics,
  hasTurns,
  sessionInfoChildren,
  extraInfoChildren,
}: SessionInfoLineProps) {
  const open = useSettingsStore((s) => s.sessionInfoLineOpen);
  if (!hasTurns || !hasMetrics || !open) return null;
  const withExtra = extraInfoChildren !== undefined && extraInfoChildren !== null;
  return (
    <div
      id={SESSION_INFO_LINE_ID}
      className="sticky top-0 z-20"
      style={{ backgroundColor: strategyViewStyles.colors.stickyBackground, paddingTop: 0, paddingBottom: 11 }}
    >
      <FactLine
        style={{
          marginLeft: 15,
          marginRight: 15,
          fontSize: 11,
          fontFamily: strategyViewStyles.fontFamily,
          color: strategyViewStyles.colors.primary,
        }}
      >
        <SessionFact>
          <span style={{ fontSize: 12, fontWeight: 500 }}>{strategyTitle}</span>
        </SessionFact>
        {sessionInfoChildren}
        {withExtra && extraInfoChildren}
      </FactLine>
    </div>
  );
}

export default SessionInfoLine;
