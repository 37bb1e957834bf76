import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { runStartupSync, serviceReadiness, type ServiceReadiness } from '@core/frame/startupSync';
import { Icon, type IconRole } from '@ui/kit/icons';
import { mergeClassNames } from '@ui/kit/mergeClassNames';
import { useUiStore } from '@state/frame/useUiStore';
import { settingsStoreModule } from '@state/frame/deferredStores';
import { loadAfterFirstPaint } from '@core/frame/firstPaint';

// The service's client is not in the first script: the sync asks only once the first screen is painted.
const serviceClient = loadAfterFirstPaint(() => import('@core/service/http'));

const statusLook: Record<ServiceReadiness, { icon: IconRole; className: string; spin?: boolean }> = {
  checking: { icon: 'spinner', className: 'text-[#8c8491]', spin: true },
  preparing: { icon: 'spinner', className: 'text-[#8c8491]', spin: true },
  down: { icon: 'serverOff', className: 'text-[#b91c1c]' },
  foreign: { icon: 'serverOff', className: 'text-[#b91c1c]' },
  ready: { icon: 'checkCircle', className: 'text-emerald-600' },
  degraded: { icon: 'warningTriangle', className: 'text-[#b45309]' },
};

/** Runs the start-up sync and shows whether the local service is reachable. */
export function OrchestrationBar() {
  const { t } = useTranslation('orchestration');
  const backendRecoveryTick = useUiStore((s) => s.backendRecoveryTick);
  const backendAvailable = useUiStore((s) => s.backendAvailable);
  const isStartupComplete = useUiStore((s) => s.isStartupComplete);
  const serviceForeign = useUiStore((s) => s.serviceForeign);
  const serviceDegraded = useUiStore((s) => s.serviceDegraded);

  useEffect(
    () =>
      runStartupSync({
        recoveryTick: backendRecoveryTick,
        // The settings store comes in alongside, so that the date of the last sync is known when asked.
        fetchStrategyList: () =>
          Promise.allSettled([
            serviceClient().then((client) => client.fetchStrategyList()),
            settingsStoreModule.load(),
          ]).then(([list]) => (list.status === 'fulfilled' ? list.value : Promise.reject(list.reason))),
        getLastModelSync: () => settingsStoreModule.loaded()?.useSettingsStore.getState().lastModelSync ?? null,
        syncAvailableModels: () =>
          settingsStoreModule.load().then(({ useSettingsStore }) => useSettingsStore.getState().syncAvailableModels()),
        setStartupComplete: (complete) => useUiStore.getState().setStartupComplete(complete),
      }),
    [backendRecoveryTick],
  );

  const state = serviceReadiness(backendAvailable, isStartupComplete, serviceForeign, serviceDegraded);
  const look = statusLook[state];
  return (
    <div className="flex h-7 shrink-0 items-center border-b border-border bg-[#f5f5f3] px-4">
      <div
        role={state === 'down' || state === 'foreign' || state === 'degraded' ? 'alert' : 'status'}
        aria-busy={look.spin ? true : undefined}
        data-testid="service-status"
        data-service-state={state}
        title={state === 'degraded' && serviceDegraded ? serviceDegraded : undefined}
        className={mergeClassNames(
          'flex items-center gap-1.5 font-strategy-title text-[11px] font-normal',
          look.className,
        )}
      >
        <Icon role={look.icon} className={mergeClassNames('h-3.5 w-3.5', look.spin && 'animate-spin')} />
        <span>{t(`orchestration:serviceStatus.${state}`)}</span>
      </div>
    </div>
  );
}
