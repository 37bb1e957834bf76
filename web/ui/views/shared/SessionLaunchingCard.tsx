// Stands in the turn list while the first turn of a session is being launched.
import { Fragment } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '@ui/kit';
import { strategyViewStyles } from './strategyViewStyles';

export interface SessionLaunchingCardProps {
  modelEntries: readonly { label: string; name: string }[];
  webSearch: boolean;
  debateModeLabel?: string;
  isLoading: boolean;
  turnInProgressKey: string;
  launchLabelKey: string;
}

const separator = <span className="mx-1.5 text-[#8c8491]">|</span>;

export function SessionLaunchingCard({
  modelEntries,
  webSearch,
  debateModeLabel,
  isLoading,
  turnInProgressKey,
  launchLabelKey,
}: SessionLaunchingCardProps) {
  const { t } = useTranslation(['common', 'strategies']);
  return (
    <div
      className="w-full rounded-lg p-4"
      style={{ backgroundColor: strategyViewStyles.colors.launchingCardBackground, border: 'none' }}
      data-testid="session-launching-card"
    >
      <div className="flex justify-center">
        <button
          type="button"
          disabled
          className="inline-flex items-center gap-2 font-strategy-title text-[#f8f9f4]"
          style={{
            cursor: 'not-allowed',
            padding: '0.5rem 1.25rem',
            minHeight: '2.5rem',
            borderRadius: 6,
            backgroundColor: '#8c8491',
            border: '1px solid #8c8491',
          }}
        >
          {isLoading && <Icon role="spinner" className="h-4 w-4 animate-spin" />}
          {t(isLoading ? turnInProgressKey : launchLabelKey)}
        </button>
      </div>
      <div
        className="mt-3 flex flex-wrap items-center justify-center text-[12px] text-[#291934]"
        style={{ fontFamily: strategyViewStyles.fontFamily }}
      >
        {modelEntries.length > 0 && (
          <>
            <span className="rounded-full bg-white/60 px-2 py-0.5">
              {modelEntries.map((entry, i) => (
                <Fragment key={`${entry.label}-${i}`}>
                  {i > 0 && separator}
                  {entry.label} : {entry.name}
                </Fragment>
              ))}
            </span>
            {separator}
          </>
        )}
        <span>
          {t('common:modelWebAccess.sessionOption')} : {webSearch ? t('common:yes', 'Oui') : t('common:no', 'Non')}
        </span>
        {debateModeLabel && (
          <>
            {separator}
            <span>
              {t('strategies:crossDialogue.turnCard.mode')} : {debateModeLabel}
            </span>
          </>
        )}
      </div>
    </div>
  );
}

export default SessionLaunchingCard;
