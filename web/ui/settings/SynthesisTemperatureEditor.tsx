// Default analysis temperatures per model and analysis mode.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon, Tooltip } from '@ui/kit';
import {
  editableSynthesisModes,
  synthesisModeIconUrl,
  synthesisModeNameKey,
  type SynthesisMode,
} from '@core/debate/modes';
import {
  clampTemperature,
  maxTemperatureForModel,
  resolveSynthesisGenerationParams,
  synthesisFixedTemperature,
  synthesisGenerationDefaults,
  temperatureFromInput,
  type SynthesisGenerationParams,
} from '@core/debate/generationParams';
import { TemperatureLockBadge } from './ModelMarks';
import { TemperatureIcon } from '@ui/views/shared/TemperatureIcon';
import { formatNumber, labelColon } from '@core/localeFormat';

export interface SynthesisTemperatureEditorProps {
  modelIds: readonly string[];
  synthesisGenerationParams: SynthesisGenerationParams;
  setSynthesisGenerationParams: (params: SynthesisGenerationParams) => void;
  showGenerationParams: boolean;
  setShowGenerationParams: (open: boolean) => void;
  getModelDisplayName: (modelId: string) => string;
}

const PREFIX = 'strategies:crossDialogueAdaptive.view.messages';

/** The table default of a model and mode, before any user setting. */
export function defaultSynthesisTemperature(
  modelId: string,
  mode: SynthesisMode,
  params: SynthesisGenerationParams,
): number {
  const row = Object.hasOwn(synthesisGenerationDefaults, modelId) ? synthesisGenerationDefaults[modelId] : undefined;
  return (
    row?.[mode]?.temperature ??
    synthesisGenerationDefaults.default[mode]?.temperature ??
    resolveSynthesisGenerationParams(modelId, mode, params).temperature ??
    0.5
  );
}

/** The edited object with one model and mode set to a new temperature. */
export function withSynthesisTemperature(
  params: SynthesisGenerationParams,
  modelId: string,
  mode: SynthesisMode,
  temperature: number,
): SynthesisGenerationParams {
  const resolved = resolveSynthesisGenerationParams(modelId, mode, params);
  return { ...params, [modelId]: { ...params[modelId], [mode]: { ...resolved, temperature } } };
}

function ModeIcon({ mode, size }: { mode: SynthesisMode; size: number }) {
  const url = `url(${synthesisModeIconUrl(mode)})`;
  return (
    <span
      aria-hidden
      className="inline-block shrink-0 bg-current"
      style={{
        width: size,
        height: size,
        maskImage: url,
        WebkitMaskImage: url,
        maskSize: 'contain',
        WebkitMaskSize: 'contain',
        maskRepeat: 'no-repeat',
      }}
    />
  );
}

/**
 * A number field with its own draft text, so that the user can empty it while typing;
 * only a number reaches the settings, and leaving the field shows the stored value again.
 */
function TemperatureField({
  modelId,
  value,
  locked,
  lockLabel,
  label,
  onCommit,
}: {
  modelId: string;
  value: number;
  locked: boolean;
  lockLabel?: string;
  label: string;
  onCommit: (temperature: number) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      min={0}
      max={maxTemperatureForModel(modelId)}
      step={0.05}
      value={draft ?? String(value)}
      disabled={locked}
      readOnly={locked}
      aria-label={locked ? lockLabel : label}
      title={locked ? lockLabel : undefined}
      onChange={(event) => {
        if (locked) return;
        const text = event.target.value;
        setDraft(text);
        const next = temperatureFromInput(modelId, text, Number.NaN);
        if (Number.isFinite(next)) onCommit(next);
      }}
      onBlur={() => setDraft(null)}
      className={
        'w-full max-w-[3.25rem] rounded border border-border bg-white px-1 text-[10px] ' +
        (locked ? 'cursor-not-allowed bg-[#f5f5f3] opacity-60' : '')
      }
    />
  );
}

export function SynthesisTemperatureEditor({
  modelIds,
  synthesisGenerationParams,
  setSynthesisGenerationParams,
  showGenerationParams,
  setShowGenerationParams,
  getModelDisplayName,
}: SynthesisTemperatureEditorProps) {
  const { t, i18n } = useTranslation(['strategies', 'orchestration', 'common']);
  const language = i18n.language || 'fr-FR';
  if (modelIds.length === 0) return null;
  return (
    <div className="relative -top-0.5 rounded-md border border-border bg-white text-[#291934]">
      <button
        type="button"
        aria-expanded={showGenerationParams}
        onClick={() => setShowGenerationParams(!showGenerationParams)}
        className="flex w-full cursor-pointer items-center justify-between gap-2 px-3 py-2 text-left text-xs"
      >
        <span className="flex items-center gap-1.5">
          <TemperatureIcon className="h-3.5 w-3.5" />
          <Tooltip
            content={t(`${PREFIX}.synthesisGenerationParams.synthesisTemperatureConfigTooltip`)}
            variant="header"
            side="top"
          >
            <span className="cursor-help underline decoration-dotted">
              {t(`${PREFIX}.synthesisGenerationParams.synthesisTemperatureConfigTitle`)}
            </span>
          </Tooltip>
        </span>
        <span className="flex items-center gap-1 text-[10px]">
          <Icon role={showGenerationParams ? 'chevronUp' : 'chevronDown'} className="h-3 w-3" />
          {t(`${PREFIX}.generationParams.${showGenerationParams ? 'hide' : 'show'}`)}
        </span>
      </button>
      {showGenerationParams && (
        <div className="space-y-2 border-t border-border bg-[#f5f5f3] p-3">
          {modelIds.map((modelId) => {
            const fixed = synthesisFixedTemperature(modelId);
            const lockLabel =
              fixed === undefined ? undefined : t('common:modelTemperatureLock.tooltip', { value: fixed });
            return (
              <div key={modelId} className="rounded-md border border-border bg-white p-2" data-model-id={modelId}>
                <div className="mb-2 flex items-center gap-2 text-xs font-medium">
                  <span>{getModelDisplayName(modelId)}</span>
                  {fixed !== undefined && <TemperatureLockBadge value={fixed} />}
                </div>
                <div
                  className="grid gap-2"
                  // Up to three columns, none narrower than 6.5rem: the sidebar is narrower than a small screen.
                  style={{
                    gridTemplateColumns: 'repeat(auto-fill, minmax(max(6.5rem, calc((100% - 1rem) / 3)), 1fr))',
                  }}
                >
                  {editableSynthesisModes.map((mode) => {
                    const fallback = defaultSynthesisTemperature(modelId, mode, synthesisGenerationParams);
                    const resolved = resolveSynthesisGenerationParams(
                      modelId,
                      mode,
                      synthesisGenerationParams,
                    ).temperature;
                    const value = fixed ?? clampTemperature(modelId, resolved ?? fallback);
                    const name = t(synthesisModeNameKey(mode), { defaultValue: mode });
                    return (
                      <div key={mode} className="rounded border border-border/60 bg-[#f5f5f3] p-2">
                        <div className="mb-1 flex items-center gap-1 text-[10px]">
                          <ModeIcon mode={mode} size={16} />
                          <span>{name}</span>
                        </div>
                        <div className="flex items-center gap-1">
                          <TemperatureIcon className="h-3 w-3" />
                          <TemperatureField
                            modelId={modelId}
                            value={value}
                            locked={fixed !== undefined}
                            lockLabel={lockLabel}
                            label={`${getModelDisplayName(modelId)} – ${name}`}
                            onCommit={(temperature) =>
                              setSynthesisGenerationParams(
                                withSynthesisTemperature(synthesisGenerationParams, modelId, mode, temperature),
                              )
                            }
                          />
                        </div>
                        <div className="mt-1 text-[9px]">
                          ({t(`${PREFIX}.generationParams.default`)}
                          {labelColon(language)}
                          {formatNumber(fallback, language)})
                        </div>
                      </div>
                    );
                  })}
                </div>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
