import { useCallback, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import type { StrategyId } from '@core/service/types';
import { PICKER_STRATEGY_IDS, STRATEGY_ICON_URLS } from '@core/strategies';
import { getStrategyLabel } from '@i18n';
import { orchestrationStoreModule } from '@state/frame/deferredStores';
import { Select, type SelectOption } from '@ui/kit/Select';
import { useDeferredModule } from './useDeferredModule';

const noSubscription = () => () => {};

/** Whether a run is marked as running; false until the orchestration store is in. */
function useRunning(): boolean {
  const store = useDeferredModule(orchestrationStoreModule)?.useOrchestrationStore;
  const subscribe = useCallback((onChange: () => void) => store?.subscribe(onChange) ?? noSubscription(), [store]);
  return useSyncExternalStore(subscribe, () => store?.getState().isRunning ?? false);
}

export interface StrategyPickerProps {
  value: StrategyId;
  onChange: (strategyId: StrategyId) => void;
}

export function StrategyPicker({ value, onChange }: StrategyPickerProps) {
  const { t, i18n } = useTranslation('strategies');
  // The picker is disabled while a run is marked as running.
  const running = useRunning();
  // A session of a strategy without a picker entry still shows its name.
  const ids = PICKER_STRATEGY_IDS.includes(value) ? PICKER_STRATEGY_IDS : [...PICKER_STRATEGY_IDS, value];
  const options: SelectOption[] = ids.map((id) => ({
    value: id,
    label: (
      <span className="flex items-center gap-2" lang={i18n.language}>
        <img src={STRATEGY_ICON_URLS[id]} alt="" className="h-4 w-4 shrink-0" />
        <span className="truncate">{getStrategyLabel(id, id)}</span>
      </span>
    ),
  }));
  return (
    <Select
      aria-label={t('strategies:picker.label')}
      options={options}
      value={value}
      onValueChange={(next) => onChange(next as StrategyId)}
      disabled={running}
      size="sm"
      className="w-60"
      triggerClassName="font-strategy-title"
      dropdownMinWidth="15rem"
    />
  );
}
