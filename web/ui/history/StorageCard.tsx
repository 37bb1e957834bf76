import { AlertCircle, HardDrive, Info, RefreshCw, Trash2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatBytes, formatPercent } from '@core/localeFormat';
import { invalidateStorageUsageCache } from '@core/sessions/storageUsage';
import type { StorageUsage } from '@core/sessions/types';
import { recomputeStorageUsage, USAGE_REFRESH_DELAY_MS } from '@state/history/sessionActions';
import { useUiStore } from '@state/frame/useUiStore';
import { analyzeDuplicateSessions, cleanupDuplicateSessions } from '@state/sessions/migration';
import { ORCHESTRATION_STORAGE_KEY, useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import { useSessionStore } from '@state/sessions/useSessionStore';
import { Tooltip } from '@ui/kit';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Colour of the gauge's filled part for a local-storage percentage. */
export function gaugeColor(percentage: number): string {
  if (percentage >= 95) return '#DC2626';
  if (percentage >= 75) return '#51465e';
  return '#e7e0e8';
}

/** The alert shown beside the figures: none below 75 %, a warning, a critical level from 90 %. */
export function gaugeAlert(percentage: number): 'none' | 'warning' | 'critical' {
  if (percentage >= 90) return 'critical';
  if (percentage >= 75) return 'warning';
  return 'none';
}

async function refreshStorage(): Promise<void> {
  const before = useUiStore.getState().storageUsage?.localStorage.percentage ?? 0;
  invalidateStorageUsageCache();
  let removed = 0;
  try {
    removed = await useSessionStore.getState().cleanupOrphanedTurns();
  } catch (error) {
    console.warn('[StorageCard] Orphaned turns not removed:', error);
  }
  const stored = localStorage.getItem(ORCHESTRATION_STORAGE_KEY);
  console.info('[StorageCard] Orchestration storage size:', (stored?.length ?? 0) * 2, 'bytes');
  if (removed > 0) {
    // Writing the store again rewrites its persisted value without the removed turns.
    useOrchestrationStore.setState({ currentPrompt: useOrchestrationStore.getState().currentPrompt });
    await sleep(200);
  }
  await sleep(removed > 0 ? 800 : 300);
  await recomputeStorageUsage();
  const after = useUiStore.getState().storageUsage?.localStorage.percentage ?? 0;
  console.info('[StorageCard] Local storage before/after:', before.toFixed(2), after.toFixed(2));
  if (Math.abs(after - before) < 0.1) {
    console.warn(
      '[StorageCard] Usage barely changed: deletions may not have reached storage yet, or the data lies in the database, which the gauge does not count.',
    );
  }
}

export function StorageCard({ usage }: { usage: StorageUsage }) {
  const { t, i18n } = useTranslation('orchestration');
  const language = i18n.language || 'fr-FR';
  const [refreshing, setRefreshing] = useState(false);
  const running = useRef(false);
  const pct = usage.localStorage.percentage;
  const alert = gaugeAlert(pct);

  const onRefresh = async () => {
    if (running.current) return;
    running.current = true;
    setRefreshing(true);
    try {
      await refreshStorage();
    } catch (error) {
      console.error('[StorageCard] Refresh failed:', error);
    } finally {
      running.current = false;
      setRefreshing(false);
    }
  };

  const onCleanup = () => {
    try {
      const report = analyzeDuplicateSessions();
      if (report.totalDuplicates === 0) {
        window.alert(t('orchestration:sessionHistory.messages.noDuplicates'));
        return;
      }
      if (
        !window.confirm(
          t('orchestration:sessionHistory.confirmations.cleanupDuplicates', { count: report.totalDuplicates }),
        )
      )
        return;
      const result = cleanupDuplicateSessions();
      invalidateStorageUsageCache();
      setTimeout(() => void recomputeStorageUsage(), USAGE_REFRESH_DELAY_MS);
      window.alert(
        t('orchestration:sessionHistory.messages.cleanupSuccess', {
          removed: result.removedFromMetricsStore + result.removedFromSessionStore,
        }),
      );
    } catch (error) {
      console.error('[StorageCard] Duplicate clean-up failed:', error);
      window.alert(
        t('orchestration:sessionHistory.messages.cleanupError', {
          error: error instanceof Error ? error.message : String(error),
        }),
      );
    }
  };

  const actionButton =
    'flex h-6 w-6 cursor-pointer items-center justify-center rounded text-[#291934] transition-colors hover:bg-[#291934] hover:text-[#f8f9f4]';
  return (
    <div className="shrink-0 border-t border-border px-3 py-2" data-testid="storage-card">
      <div className="flex items-center gap-1.5">
        <HardDrive className="h-3.5 w-3.5 text-[#291934]" aria-hidden />
        <span className="text-xs font-medium text-[#291934]">
          {t('orchestration:sessionHistory.storage.labels.localStorage')}
        </span>
        <Tooltip
          compact
          content={t('orchestration:sessionHistory.storage.tooltips.localStorageQuota', {
            storageType: t('orchestration:sessionHistory.storage.labels.localStorageTechnology'),
          })}
        >
          <Info className="h-3 w-3 text-[#8c8491]" aria-hidden />
        </Tooltip>
        <span className="text-[10px] text-[#8c8491]" data-testid="storage-usage">
          {formatBytes(usage.localStorage.usage, language)} ({formatPercent(pct, language)})
        </span>
        {alert !== 'none' && (
          <Tooltip compact content={t(`orchestration:sessionHistory.storage.${alert}`)}>
            <AlertCircle
              data-testid="storage-alert"
              data-level={alert}
              className="h-3.5 w-3.5"
              style={{ color: alert === 'critical' ? '#DC2626' : '#D97706' }}
              aria-hidden
            />
          </Tooltip>
        )}
        <div className="ml-auto flex items-center gap-1">
          <Tooltip compact content={t('orchestration:sessionHistory.storage.refresh')}>
            <button
              type="button"
              aria-label={t('orchestration:sessionHistory.storage.refresh')}
              disabled={refreshing}
              onClick={() => void onRefresh()}
              className={`${actionButton} disabled:cursor-wait disabled:opacity-50`}
            >
              <RefreshCw className={`h-3.5 w-3.5 ${refreshing ? 'animate-spin' : ''}`} aria-hidden />
            </button>
          </Tooltip>
          <Tooltip compact content={t('orchestration:sessionHistory.storage.tooltips.cleanupDuplicates')}>
            <button
              type="button"
              aria-label={t('orchestration:sessionHistory.storage.tooltips.cleanupDuplicates')}
              onClick={onCleanup}
              className={actionButton}
            >
              <Trash2 className="h-3.5 w-3.5" aria-hidden />
            </button>
          </Tooltip>
        </div>
      </div>
      <div className="mt-1.5 h-[6px] w-full overflow-hidden rounded-full bg-[#ece9ed]">
        <div
          data-testid="storage-bar"
          className="h-full rounded-full transition-[width] duration-300"
          style={{ width: `${Math.min(100, Math.max(0, pct))}%`, backgroundColor: gaugeColor(pct) }}
        />
      </div>
    </div>
  );
}
