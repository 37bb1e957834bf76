// The session facts under a strategy title, shown while the session toggle is on.
import type { ReactNode } from 'react';
import { useSettingsStore } from '@state/settings/settingsStore';
import { SESSION_INFO_LINE_ID } from './SessionStickyHeader';
import { strategyViewStyles } from './strategyViewStyles';

export interface SessionInfoLineProps {
  strategyTitle: string;
  hasMetrics: boolean;
  hasTurns: boolean;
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
      {/* The facts wrap onto further lines rather than being cut; each stays whole where it fits. */}
      <div
        className="flex flex-wrap items-center gap-x-2 gap-y-0.5 [&>*]:min-w-0 [&>*]:[overflow-wrap:anywhere]"
        style={{
          marginLeft: 15,
          marginRight: 15,
          fontSize: 11,
          fontFamily: strategyViewStyles.fontFamily,
          color: strategyViewStyles.colors.primary,
        }}
      >
        <span style={{ fontSize: 12, fontWeight: 500 }}>{strategyTitle}</span>
        <span>|</span>
        {sessionInfoChildren}
        {withExtra && (
          <>
            <span>|</span>
            {extraInfoChildren}
          </>
        )}
      </div>
    </div>
  );
}

/** The session's models as facts of the line: each name whole, the list wrapping between them. */
export function ModelFacts({ labels, separator = '|' }: { labels: readonly string[]; separator?: string }) {
  return (
    <span data-fact="models" className="inline-flex min-w-0 flex-wrap items-center gap-x-2 gap-y-0.5">
      {labels.map((label, index) => (
        <span key={index} className="inline-flex gap-x-2">
          {index > 0 && <span aria-hidden>{separator}</span>}
          <span className="[overflow-wrap:anywhere]">{label}</span>
        </span>
      ))}
    </span>
  );
}

export default SessionInfoLine;
