// The session's web search setting, as a full row and as a compact group.
import type { ComponentProps } from 'react';
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Icon, Tooltip, mergeClassNames } from '@ui/kit';
import { strategyViewStyles } from './strategyViewStyles';

type TooltipPreset = Omit<ComponentProps<typeof Tooltip>, 'content' | 'children'>;

export interface WebSearchSessionToggleProps {
  labelClassName?: string;
  tooltipProps?: TooltipPreset;
  checkboxClassName?: string;
}

function useWebSearchSetting() {
  const on = useSettingsStore((s) => s.useWebSearchForSession);
  const set = useSettingsStore((s) => s.setUseWebSearchForSession);
  return [on, set] as const;
}

export function WebSearchSessionToggle({
  labelClassName = strategyViewStyles.labelClass,
  tooltipProps = strategyViewStyles.tooltipPreset,
  checkboxClassName = strategyViewStyles.checkbox,
}: WebSearchSessionToggleProps) {
  const { t } = useTranslation('common');
  const [on, set] = useWebSearchSetting();
  return (
    <label className="flex w-full cursor-pointer items-center justify-between gap-2" data-testid="web-search-toggle">
      <span className="flex items-center gap-2">
        <Icon role="globe" className="h-5 w-5" style={{ color: strategyViewStyles.colors.primary }} />
        <span className={labelClassName} style={strategyViewStyles.label}>
          {t('common:modelWebAccess.sessionOption')}
        </span>
      </span>
      <span className="flex items-center gap-2">
        <input
          type="checkbox"
          className={checkboxClassName}
          style={{ accentColor: strategyViewStyles.colors.primary }}
          checked={on}
          onChange={(event) => set(event.target.checked)}
        />
        <Tooltip {...tooltipProps} content={t('common:modelWebAccess.sessionOptionCostNote')}>
          <Icon role="information" className="h-3.5 w-3.5" style={{ color: strategyViewStyles.colors.primary }} />
        </Tooltip>
      </span>
    </label>
  );
}

export function WebSearchSessionToggleCompact() {
  const { t } = useTranslation('common');
  const [on, set] = useWebSearchSetting();
  const id = useId();
  const option = t('common:modelWebAccess.sessionOption');
  const note = t('common:modelWebAccess.sessionOptionCostNote');
  return (
    <span className="inline-flex items-center gap-1.5" data-testid="web-search-toggle-compact">
      <label htmlFor={id} className="inline-flex cursor-pointer items-center">
        <Icon role="globe" className="h-4 w-4" style={{ color: strategyViewStyles.colors.primary }} />
      </label>
      <input
        id={id}
        type="checkbox"
        className={mergeClassNames(strategyViewStyles.checkbox)}
        style={{ accentColor: strategyViewStyles.colors.primary }}
        aria-label={`${option}. ${note}`}
        checked={on}
        onChange={(event) => set(event.target.checked)}
      />
      <Tooltip
        {...strategyViewStyles.tooltipPreset}
        compact
        maxWidth="min(340px, 88vw)"
        contentNoScroll
        backgroundColor="#f5f5f3"
        content={
          <div className="space-y-1 text-[11px]" style={{ whiteSpace: 'normal' }}>
            <p className="font-medium">{option}</p>
            <p>{note}</p>
          </div>
        }
      >
        <span
          tabIndex={0}
          role="button"
          aria-label={t('common:modelWebAccess.sessionOptionTooltipAria')}
          className="inline-flex cursor-help"
        >
          <Icon role="information" className="h-3.5 w-3.5" style={{ color: strategyViewStyles.colors.primary }} />
        </span>
      </Tooltip>
    </span>
  );
}

export default WebSearchSessionToggle;
