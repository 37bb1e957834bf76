// The sticky header of a strategy screen: title, description tooltip, the session
// information toggle and, below, the session facts.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '@state/settings/settingsStore';
import { StrategyTooltipContent } from '@ui/frame/StrategyTooltipContent';
import { Icon, Tooltip } from '@ui/kit';
import { FactLine } from './SessionFacts';
import { strategyViewStyles } from './strategyViewStyles';

export interface SessionStickyHeaderProps {
  strategyIconUrl: string;
  strategyTitle: string;
  strategyDescription: string;
  hasTurns: boolean;
  hasMetrics: boolean;
  sessionInfoChildren: ReactNode;
  actionButtons?: ReactNode;
  extraTitleChildren?: ReactNode;
}

export const SESSION_INFO_LINE_ID = 'session-info-line';

/** The "Session" button that shows or hides the session facts in every view. */
export function SessionInfoToggle() {
  const { t } = useTranslation('common');
  const open = useSettingsStore((s) => s.sessionInfoLineOpen);
  const setOpen = useSettingsStore((s) => s.setSessionInfoLineOpen);
  return (
    <Tooltip
      variant="header"
      side="bottom"
      compact
      content={t(open ? 'common:actions.hideSessionInfo' : 'common:actions.showSessionInfo')}
    >
      <button
        type="button"
        className="inline-flex items-center gap-0.5 text-[12px] font-semibold"
        style={{ color: strategyViewStyles.colors.primary, fontFamily: strategyViewStyles.fontFamily }}
        aria-expanded={open}
        aria-controls={SESSION_INFO_LINE_ID}
        onClick={() => setOpen(!open)}
      >
        {t('common:labels.session')}
        <Icon role={open ? 'chevronUp' : 'chevronDown'} className="h-3.5 w-3.5" />
      </button>
    </Tooltip>
  );
}

export function SessionStickyHeader({
  strategyIconUrl,
  strategyTitle,
  strategyDescription,
  hasTurns,
  hasMetrics,
  sessionInfoChildren,
  actionButtons,
  extraTitleChildren,
}: SessionStickyHeaderProps) {
  const infoOpen = useSettingsStore((s) => s.sessionInfoLineOpen);
  const withSession = hasTurns && hasMetrics;
  const showInfo = withSession && infoOpen;
  return (
    <div
      className="sticky top-0 z-20 flex items-start justify-between"
      style={{
        backgroundColor: strategyViewStyles.colors.stickyBackground,
        paddingTop: 8,
        paddingBottom: 13,
        marginLeft: '-0.75rem',
        marginRight: '-0.75rem',
        paddingLeft: '0.75rem',
        paddingRight: '0.75rem',
      }}
      data-testid="session-sticky-header"
    >
      <div className="flex min-w-0 flex-1 flex-col" style={{ marginLeft: 15, gap: 3 }}>
        <div className="flex flex-wrap items-center" style={{ gap: 7, marginBottom: showInfo ? -4 : undefined }}>
          <h1 className="text-2xl font-medium font-strategy-title" style={strategyViewStyles.strategyTitle}>
            <img src={strategyIconUrl} alt="" aria-hidden style={strategyViewStyles.strategyIcon} />
            {strategyTitle}
          </h1>
          <Tooltip
            variant="header"
            side="bottom"
            compact
            content={
              <StrategyTooltipContent icon={strategyIconUrl} name={strategyTitle} description={strategyDescription} />
            }
          >
            <span
              className="icon-unified inline-flex items-center justify-center rounded p-0.5"
              style={{ cursor: 'help' }}
            >
              <Icon role="information" className="h-4 w-4" />
            </span>
          </Tooltip>
          {withSession && <SessionInfoToggle />}
          {extraTitleChildren !== undefined && extraTitleChildren !== null && (
            <div className="min-w-0 flex-1" style={{ marginLeft: '1.25rem' }}>
              {extraTitleChildren}
            </div>
          )}
        </div>
        {showInfo && (
          <div id={SESSION_INFO_LINE_ID} className="text-[11px]" style={{ color: strategyViewStyles.colors.primary }}>
            <FactLine>{sessionInfoChildren}</FactLine>
          </div>
        )}
      </div>
      {actionButtons !== undefined && actionButtons !== null && (
        <div className="flex items-center" style={{ gap: 10, marginRight: 15 }}>
          {actionButtons}
        </div>
      )}
    </div>
  );
}

export default SessionStickyHeader;
