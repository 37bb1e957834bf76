// The advanced settings of a cross dialogue before its launch: web search, context
// summary, adaptive temperatures and token limits.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import {
  summaryTokensFromInput,
  temperatureCellFromInput,
  tokenLimitFromInput,
  TOKEN_LIMIT_MAX,
  TOKEN_LIMIT_MIN,
  SUMMARY_TOKENS_MAX,
  SUMMARY_TOKENS_MIN,
} from '@core/debate/crossDialogue';
import {
  editModelOverride,
  fixedTemperatureForModel,
  maxTemperatureForModel,
  resolveModelGenerationParams,
  tableGenerationParams,
  type ModelGenerationParams,
  type ThinkingLevel,
} from '@core/debate/generationParams';
import { debateModes, type DebateMode } from '@core/debate/modes';
import { getModelDisplayName } from '@core/models/catalogue';
import { buildModelOptionsByCost, formatPricePer1k, getModelPricing, modelSelectStyles } from '@core/models/pricing';
import type { CrossSession } from '@state/views/session/crossDialogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Icon, Select, Tooltip } from '@ui/kit';
import { TemperatureIcon } from '@ui/views/shared/TemperatureIcon';
import { WebSearchSessionToggle } from '@ui/views/shared/WebSearchSessionToggle';
import { strategyViewStyles } from '@ui/views/shared/strategyViewStyles';
import { CrossDialog } from './CrossDialog';
import { formatNumber, labelColon } from '@core/localeFormat';

/** A number field that keeps what is typed and stores the parsed value when the field is left. */
export function NumberField({
  value,
  parse,
  min,
  max,
  step,
  disabled,
  label,
  testId,
}: {
  value: number | string;
  parse: (raw: string) => void;
  min: number;
  max: number;
  step?: number;
  disabled?: boolean;
  label: string;
  testId?: string;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      type="number"
      aria-label={label}
      className="h-8 w-24 rounded-md border border-border bg-white px-2 text-xs disabled:opacity-50"
      min={min}
      max={max}
      step={step}
      disabled={disabled}
      value={draft ?? String(value)}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={() => {
        if (draft !== null) parse(draft);
        setDraft(null);
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter') (event.target as HTMLInputElement).blur();
      }}
      data-testid={testId}
    />
  );
}

function HelpTooltip({ content }: { content: ReactNode }) {
  return (
    <Tooltip {...strategyViewStyles.tooltipPreset} content={content}>
      <Icon role="information" className="h-3.5 w-3.5" style={{ color: strategyViewStyles.colors.primary }} />
    </Tooltip>
  );
}

const thinkingLevels: ThinkingLevel[] = ['LOW', 'MEDIUM', 'HIGH'];

export function AdvancedSettingsDialog({ session, onClose }: { session: CrossSession; onClose: () => void }) {
  const { t, i18n } = useTranslation(['strategies', 'common']);
  const language = i18n.language || 'fr-FR';
  const { variant } = session;
  const adaptive = variant.id === 'adaptive';
  const keys = variant.keys;
  const form = useStore(session.store, (s) => s.form);
  const models = useSettingsStore((s) => s.models);
  const defaultSummaryModelId = useSettingsStore((s) => s.defaultSummaryModelId);
  const [tableOpen, setTableOpen] = useState(false);

  const enabled = models.filter((m) => m.enabled);
  const summaryOptions = buildModelOptionsByCost(enabled, (id, list) => getModelDisplayName(id, list));
  const summaryTooltip = (value: string) => {
    const entry = enabled.find((m) => m.id === value);
    if (!entry) return undefined;
    const price = getModelPricing(entry.id, entry.provider);
    return (
      <span className="flex flex-col text-xs">
        <span>in : {formatPricePer1k(price.costPerTokenIn, language)}</span>
        <span>out : {formatPricePer1k(price.costPerTokenOut, language)}</span>
      </span>
    );
  };

  const setOverride = (
    modelId: string,
    mode: DebateMode,
    patch: Partial<ModelGenerationParams>,
    remove?: keyof ModelGenerationParams,
  ) =>
    session.setForm({
      generationOverrides: editModelOverride(form.generationOverrides, modelId, mode, patch, remove ? [remove] : []),
    });

  const tableValue = tableGenerationParams;

  return (
    <CrossDialog
      title={t(`${keys}.messages.advancedSettingsTitle`)}
      description={t(`${keys}.messages.advancedSettingsDescription`, '')}
      closeLabel={adaptive ? t('common:actions.close') : t('strategies:crossDialogue.view.tooltips.close')}
      onClose={onClose}
      icon="settings"
      testId="cross-advanced-dialog"
    >
      <WebSearchSessionToggle />
      <hr className="border-border" />

      <div className="flex flex-col gap-2">
        <label className="flex items-center gap-2" htmlFor="context-summary-toggle">
          <input
            id="context-summary-toggle"
            type="checkbox"
            checked={form.enableSummary}
            onChange={(event) => {
              session.setForm({ enableSummary: event.target.checked });
            }}
            style={{ accentColor: strategyViewStyles.colors.primary }}
          />
          <span style={strategyViewStyles.label}>{t('strategies:crossDialogue.view.labels.contextSummaryTitle')}</span>
          <HelpTooltip
            content={
              <span className="whitespace-pre-line">
                {`${t('strategies:crossDialogue.view.messages.contextSummaryTooltip')}\n\n${t('strategies:crossDialogue.view.messages.contextSummaryDefaultHint')}`}
              </span>
            }
          />
        </label>
        {form.enableSummary && (
          <div className="flex flex-wrap items-center gap-3 pl-6">
            <Select
              options={summaryOptions}
              value={form.summaryModelId ?? defaultSummaryModelId ?? undefined}
              onValueChange={(id) => {
                session.setForm({ summaryModelId: id });
              }}
              placeholder={t('strategies:crossDialogue.view.placeholders.chooseSummaryModel')}
              className="w-[200px]"
              getOptionTooltip={(option) => summaryTooltip(option.value)}
              {...modelSelectStyles.grouped}
              floating
              aria-label={t('strategies:crossDialogue.view.placeholders.chooseSummaryModel')}
            />
            <span style={strategyViewStyles.smallLabel}>
              {t('strategies:crossDialogue.view.labels.maxTokensShort')}
            </span>
            <NumberField
              value={form.maxSummaryTokens}
              min={SUMMARY_TOKENS_MIN}
              max={SUMMARY_TOKENS_MAX}
              label={t('strategies:crossDialogue.view.labels.maxTokensShort')}
              parse={(raw) => session.setForm({ maxSummaryTokens: summaryTokensFromInput(raw) })}
              testId="cross-summary-tokens"
            />
            <HelpTooltip content={t('strategies:crossDialogue.view.messages.adaptiveLimit')} />
          </div>
        )}
      </div>

      {adaptive && (
        <>
          <hr className="border-border" />
          <div className="flex flex-col gap-2">
            <label className="flex items-center gap-2" htmlFor="enableAdaptiveGenerationParams">
              <input
                id="enableAdaptiveGenerationParams"
                type="checkbox"
                checked={form.adaptiveTemperature}
                onChange={(event) => session.setForm({ adaptiveTemperature: event.target.checked })}
                style={{ accentColor: strategyViewStyles.colors.primary }}
              />
              <TemperatureIcon className="h-4 w-4" />
              <span style={strategyViewStyles.label}>{t(`${keys}.messages.adaptiveGeneration.temperatureTitle`)}</span>
              <HelpTooltip content={t(`${keys}.messages.adaptiveGeneration.temperatureTooltip`)} />
            </label>
            {form.adaptiveTemperature && form.selectedModels.length > 0 && (
              <div
                className="rounded-md border p-2"
                style={{ borderColor: tableOpen ? '#c9c2cc' : undefined }}
                data-testid="cross-temperature-table"
              >
                <button
                  type="button"
                  className="flex w-full items-center justify-between gap-3 text-left"
                  onClick={() => setTableOpen((o) => !o)}
                  data-testid="cross-temperature-table-toggle"
                >
                  <span className="flex min-w-0 items-center gap-2" style={strategyViewStyles.label}>
                    <TemperatureIcon className="h-4 w-4" />
                    {t(`${keys}.messages.generationParams.temperatureConfigTitle`)}
                    <HelpTooltip content={t(`${keys}.messages.generationParams.temperatureConfigTooltip`)} />
                  </span>
                  <span className="flex shrink-0 items-center gap-1 text-xs">
                    {tableOpen
                      ? t(`${keys}.messages.generationParams.hide`)
                      : t(`${keys}.messages.generationParams.show`)}
                    <Icon role={tableOpen ? 'chevronUp' : 'chevronDown'} className="h-3.5 w-3.5" />
                  </span>
                </button>
                {tableOpen &&
                  form.selectedModels.map((modelId) => {
                    const fixed = fixedTemperatureForModel(modelId);
                    const maxTemperature = maxTemperatureForModel(modelId);
                    return (
                      <div
                        key={modelId}
                        className="mt-3 flex flex-col gap-2"
                        data-testid={`cross-temperature-${modelId}`}
                      >
                        <div className="flex items-center gap-2 text-sm font-medium">
                          {getModelDisplayName(modelId, models)}
                          {fixed !== undefined && (
                            <Tooltip content={t('common:modelTemperatureLock.tooltip', { value: fixed })}>
                              <span className="inline-flex items-center gap-1 rounded bg-muted px-1.5 text-xs">
                                <Icon role="lock" className="h-3 w-3" />
                                {t('common:modelTemperatureLock.badge')}
                              </span>
                            </Tooltip>
                          )}
                        </div>
                        <div className="grid grid-cols-5 gap-2">
                          {debateModes.map((mode) => {
                            const resolved = resolveModelGenerationParams(modelId, mode, form.generationOverrides);
                            const shown =
                              fixed ??
                              (typeof resolved.temperature === 'number'
                                ? resolved.temperature
                                : (tableValue(modelId, mode).temperature ?? 0.7));
                            return (
                              <label key={mode} className="flex flex-col gap-1 text-xs">
                                <span>{t(`strategies:debateMode.${mode}`)}</span>
                                <NumberField
                                  value={shown}
                                  min={0}
                                  max={2}
                                  step={0.1}
                                  disabled={fixed !== undefined}
                                  label={`${modelId} ${mode}`}
                                  parse={(raw) => {
                                    const value = temperatureCellFromInput(raw, 0, maxTemperature);
                                    // Emptied: the table's temperature applies again, the mode's other settings stay.
                                    if (value === undefined) setOverride(modelId, mode, {}, 'temperature');
                                    else setOverride(modelId, mode, { temperature: value });
                                  }}
                                  testId={`cross-temperature-${modelId}-${mode}`}
                                />
                                <span className="text-muted-foreground">
                                  ({t(`${keys}.messages.generationParams.default`)}
                                  {labelColon(language)}
                                  {formatNumber(tableValue(modelId, mode).temperature ?? 0.7, language)})
                                </span>
                              </label>
                            );
                          })}
                        </div>
                        {modelId.startsWith('gemini-') && (
                          <div className="flex flex-col gap-1">
                            <span className="text-xs">{t(`${keys}.messages.generationParams.topP`)}</span>
                            <div className="grid grid-cols-5 gap-2">
                              {debateModes.map((mode) => (
                                <label key={mode} className="flex flex-col gap-1 text-xs">
                                  <NumberField
                                    value={
                                      resolveModelGenerationParams(modelId, mode, form.generationOverrides).topP ?? 0.95
                                    }
                                    min={0}
                                    max={1}
                                    step={0.05}
                                    label={`${modelId} ${mode} top-p`}
                                    parse={(raw) => {
                                      const value = temperatureCellFromInput(raw, 0, 1);
                                      if (value === undefined) setOverride(modelId, mode, {}, 'topP');
                                      else setOverride(modelId, mode, { topP: value });
                                    }}
                                  />
                                  <span className="text-muted-foreground">
                                    ({t(`${keys}.messages.generationParams.default`)}
                                    {labelColon(language)}
                                    {formatNumber(tableValue(modelId, mode).topP ?? 0.95, language)})
                                  </span>
                                </label>
                              ))}
                            </div>
                          </div>
                        )}
                        {modelId.startsWith('gemini-3') && (
                          <div className="flex flex-col gap-1">
                            <span className="text-xs">{t(`${keys}.messages.generationParams.thinking`)}</span>
                            <div className="grid grid-cols-5 gap-2">
                              {debateModes.map((mode) => (
                                <label key={mode} className="flex flex-col gap-1 text-xs">
                                  <Select
                                    options={thinkingLevels.map((level) => ({ value: level, label: level }))}
                                    value={
                                      resolveModelGenerationParams(modelId, mode, form.generationOverrides)
                                        .thinkingLevel ?? 'MEDIUM'
                                    }
                                    onValueChange={(level) =>
                                      setOverride(modelId, mode, { thinkingLevel: level as ThinkingLevel })
                                    }
                                    size="sm"
                                    floating
                                    aria-label={`${modelId} ${mode} thinking`}
                                  />
                                  <span className="text-muted-foreground">
                                    ({t(`${keys}.messages.generationParams.default`)}
                                    {labelColon(language)}
                                    {tableValue(modelId, mode).thinkingLevel ?? 'MEDIUM'})
                                  </span>
                                </label>
                              ))}
                            </div>
                          </div>
                        )}
                      </div>
                    );
                  })}
              </div>
            )}
          </div>
        </>
      )}

      <hr className="border-border" />
      <div className="flex flex-col gap-2">
        <span className="flex items-center gap-2" style={strategyViewStyles.label}>
          <Icon role="gauge" className="h-4 w-4" />
          {t('strategies:crossDialogue.view.labels.tokenLimits')}
        </span>
        <div className="flex flex-wrap items-center gap-3">
          <span style={strategyViewStyles.smallLabel}>{t('strategies:crossDialogue.view.labels.inputTokenShort')}</span>
          <NumberField
            value={form.maxInputTokens}
            min={TOKEN_LIMIT_MIN}
            max={TOKEN_LIMIT_MAX}
            label={t('strategies:crossDialogue.view.labels.inputTokenShort')}
            parse={(raw) => session.setForm({ maxInputTokens: tokenLimitFromInput(raw, variant.inputFallback) })}
            testId="cross-input-tokens"
          />
          <HelpTooltip content={t('strategies:crossDialogue.view.messages.maxInputTokensDescription')} />
          <span style={strategyViewStyles.smallLabel}>
            {t('strategies:crossDialogue.view.labels.outputTokenShort')}
          </span>
          <NumberField
            value={form.maxOutputTokens}
            min={TOKEN_LIMIT_MIN}
            max={TOKEN_LIMIT_MAX}
            label={t('strategies:crossDialogue.view.labels.outputTokenShort')}
            parse={(raw) => session.setForm({ maxOutputTokens: tokenLimitFromInput(raw, 1000) })}
            testId="cross-output-tokens"
          />
          <HelpTooltip content={t('strategies:crossDialogue.view.messages.maxOutputTokensDescription')} />
        </div>
      </div>
    </CrossDialog>
  );
}
