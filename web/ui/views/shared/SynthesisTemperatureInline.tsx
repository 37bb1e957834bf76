// The analysis temperature of the chosen model and mode, for this session only.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  clampTemperature,
  maxTemperatureForModel,
  mergeSynthesisGenerationParams,
  resolveSynthesisGenerationParams,
  synthesisFixedTemperature,
  temperatureFromInput,
  type SynthesisGenerationParams,
} from '@core/debate/generationParams';
import type { SynthesisMode } from '@core/debate/modes';
import { Icon, Tooltip, mergeClassNames } from '@ui/kit';
import { TemperatureIcon } from './TemperatureIcon';

export interface SynthesisTemperatureInlineProps {
  modelId: string | null | undefined;
  mode: SynthesisMode;
  globalParams?: SynthesisGenerationParams | null;
  sessionParams?: SynthesisGenerationParams | null;
  onSessionParamsChange: (next: SynthesisGenerationParams) => void;
  disabled?: boolean;
  className?: string;
}

/** The session map with one model and mode set to a temperature; everything else kept. */
export function withSessionTemperature(
  sessionParams: SynthesisGenerationParams | null | undefined,
  modelId: string,
  mode: SynthesisMode,
  temperature: number,
): SynthesisGenerationParams {
  const session = sessionParams ?? {};
  const forModel = session[modelId] ?? {};
  return { ...session, [modelId]: { ...forModel, [mode]: { ...forModel[mode], temperature } } };
}

export function SynthesisTemperatureInline({
  modelId,
  mode,
  globalParams,
  sessionParams,
  onSessionParamsChange,
  disabled = false,
  className,
}: SynthesisTemperatureInlineProps) {
  const { t } = useTranslation(['orchestration', 'common']);
  const [draft, setDraft] = useState<string | null>(null);
  if (!modelId) return null;

  const fixed = synthesisFixedTemperature(modelId);
  const maximum = maxTemperatureForModel(modelId);
  const defaultValue = resolveSynthesisGenerationParams(modelId, mode, globalParams).temperature ?? 0.5;
  const current = resolveSynthesisGenerationParams(
    modelId,
    mode,
    mergeSynthesisGenerationParams(globalParams, sessionParams),
  ).temperature;
  const usable = typeof current === 'number' && Number.isFinite(current) ? current : undefined;
  const shown = fixed ?? clampTemperature(modelId, usable ?? defaultValue);
  const locked = fixed !== undefined;
  const inactive = locked || disabled;
  const tooltip = locked
    ? t('common:modelTemperatureLock.tooltip', { value: fixed })
    : t('orchestration:synthesisTemperatureInline.tooltip', { value: defaultValue });
  const label = locked ? tooltip : t('orchestration:synthesisTemperatureInline.ariaLabel');

  return (
    <Tooltip variant="header" side="top" content={tooltip}>
      <span className={mergeClassNames('relative inline-flex items-center', className)}>
        <TemperatureIcon className="pointer-events-none absolute left-1.5 h-4 w-4" />
        <input
          type="number"
          min={0}
          max={maximum}
          step={0.05}
          value={draft ?? String(shown)}
          readOnly={locked}
          disabled={inactive}
          aria-label={label}
          onChange={(event) => {
            if (inactive) return;
            const text = event.target.value;
            setDraft(text);
            // An emptied or unreadable entry keeps the temperature in force; nothing stores NaN.
            const next = temperatureFromInput(modelId, text, shown);
            if (next !== shown || text.trim() !== '')
              onSessionParamsChange(withSessionTemperature(sessionParams, modelId, mode, next));
          }}
          onBlur={() => setDraft(null)}
          className={mergeClassNames(
            'rounded-md border border-border text-center text-sm',
            inactive ? 'cursor-not-allowed bg-[#f5f5f3] opacity-60' : 'bg-white',
          )}
          style={{
            height: '2.625rem',
            width: '4.75rem',
            paddingLeft: '1.4rem',
            paddingRight: locked ? '1.2rem' : undefined,
          }}
        />
        {locked && <Icon role="lock" className="pointer-events-none absolute right-1.5 h-3 w-3 text-[#291934]" />}
      </span>
    </Tooltip>
  );
}

export default SynthesisTemperatureInline;
