import { Download, History } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Tooltip } from '@ui/kit';
import { useHistoryEntries } from './useHistoryEntries';

export interface HistoryHeaderProps {
  importing: boolean;
  onImport: () => void;
}

/** The panel's title, the number of stored sessions and the import button. */
export function HistoryHeader({ importing, onImport }: HistoryHeaderProps) {
  const { t } = useTranslation('common');
  // The rows the list shows, so that the count and the list never disagree.
  const count = useHistoryEntries().entries.length;
  return (
    <div className="flex min-w-0 flex-1 items-center gap-2">
      <History className="h-4 w-4 shrink-0 text-[#291934]" aria-hidden />
      <div className="min-w-0 flex-1">
        <div className="truncate font-strategy-title text-sm font-semibold text-[#291934]">
          {t('common:leftSidebar.tooltipHistory')}
        </div>
        {count >= 1 && (
          <div className="text-[10px] text-[#8c8491]" data-testid="history-session-count">
            {count} {count > 1 ? t('common:leftSidebar.sessions') : t('common:leftSidebar.session')}
          </div>
        )}
      </div>
      <Tooltip side="bottom" compact content={t('common:leftSidebar.tooltipImportSnapshot')}>
        <button
          type="button"
          aria-label={t('common:leftSidebar.tooltipImportSnapshot')}
          disabled={importing}
          onClick={onImport}
          className="flex h-8 w-8 cursor-pointer items-center justify-center rounded-md text-[#291934] transition-colors hover:bg-[#e0dee1] disabled:cursor-wait disabled:opacity-50"
        >
          <Download className="h-4 w-4" aria-hidden />
        </button>
      </Tooltip>
    </div>
  );
}
