import { Download, HardDrive } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { formatBytes, formatNumber } from '@core/localeFormat';
import { useUiStore } from '@state/frame/useUiStore';
import { Tooltip } from '@ui/kit/Tooltip';

export interface HistoryRailProps {
  onImport: () => void;
  onOpenPanel: () => void;
}

const RAIL_TOOLTIP_DELAY_MS = 200;

/** What the collapsed rail offers besides the history toggle: import, and the storage gauge's summary. */
export function HistoryRail({ onImport, onOpenPanel }: HistoryRailProps) {
  const { t, i18n } = useTranslation('common');
  const language = i18n.language || 'fr-FR';
  const usage = useUiStore((s) => s.storageUsage);
  const storageTip = usage
    ? t('common:leftSidebar.tooltipStorage', {
        total: usage.total ? formatBytes(usage.total.usage, language) : 'N/A',
        local: formatBytes(usage.localStorage.usage, language),
        pct: formatNumber(usage.localStorage.percentage, language, {
          minimumFractionDigits: 1,
          maximumFractionDigits: 1,
        }),
      })
    : t('common:leftSidebar.storageLabel');
  return (
    <>
      <RailButton
        label={t('common:leftSidebar.tooltipImport')}
        tip={t('common:leftSidebar.tooltipImport')}
        onClick={onImport}
      >
        <Download className="h-4 w-4" aria-hidden />
      </RailButton>
      <div className="flex-1" />
      <RailButton label={t('common:leftSidebar.storageLabel')} tip={storageTip} onClick={onOpenPanel}>
        <HardDrive className="h-4 w-4" aria-hidden />
      </RailButton>
    </>
  );
}

function RailButton({
  label,
  tip,
  onClick,
  children,
}: {
  label: string;
  tip: string;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <Tooltip side="right" variant="header" compact delay={RAIL_TOOLTIP_DELAY_MS} content={tip}>
      <button
        type="button"
        aria-label={label}
        className="flex h-9 w-9 cursor-pointer items-center justify-center rounded-md text-[#291934] hover:bg-[#e0dee1]"
        onClick={onClick}
      >
        {children}
      </button>
    </Tooltip>
  );
}
