// The screen before a trilogue's first turn: three models, the advanced settings,
// the subject and the launch. Plain and adaptive variants.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { modelSyncSummary } from '@core/debate/crossDialogue';
import {
  editModelOverride,
  fixedTemperatureForModel,
  modelGenerationDefaults,
  resolveModelGenerationParams,
  tableGenerationParams,
  type ModelGenerationOverrides,
  type ThinkingLevel,
} from '@core/debate/generationParams';
import { debateModes, type DebateMode } from '@core/debate/modes';
import { getModelDisplayName } from '@core/models/catalogue';
import { buildModelOptionsByCost, formatPricePer1k, getModelPricing, getProviderLabel } from '@core/models/pricing';
import {
  editSlot,
  fieldFromInput,
  triloguePanelBounds,
  type TriloguePanelForm,
  type TrilogueVariantId,
} from '@core/trilogue/panel';
import { currentLanguage } from '@i18n';
import { describeStoredError } from '@i18n/storedErrors';
import { useSettingsStore } from '@state/settings/settingsStore';
import { StrategyTooltipContent } from '@ui/frame/StrategyTooltipContent';
import { Button, Card, Icon, Select, Textarea, Tooltip } from '@ui/kit';
import { ModelPicker } from '@ui/settings/ModelPicker';
import { NumberField } from '@ui/views/cross/AdvancedSettingsDialog';
import { CrossDialog } from '@ui/views/cross/CrossDialog';
import { DebateModeSelector } from '@ui/views/shared/DebateModeSelector';
import { SessionReadinessIndicator } from '@ui/views/shared/SessionReadinessIndicator';
import { TemperatureIcon } from '@ui/views/shared/TemperatureIcon';
import { WebSearchSessionToggle } from '@ui/views/shared/WebSearchSessionToggle';
import { useServiceDown } from '@ui/views/shared/useServiceDown';
import { formatNumber, labelColon } from '@core/localeFormat';
import { DraftNumberInput } from '@ui/views/shared/DraftNumberInput';
import { decimalOrUnset } from '@core/trilogue/panel';

const DISABLE_SUMMARY = '__disable_summary__';
const letters = ['A', 'B', 'C'] as const;

export interface TrilogueConfigurationPanelProps {
  variant: TrilogueVariantId;
  /** the first turn runs */
  launching: boolean;
  /** why the launch did not go, or why the first turn failed */
  error: string | null;
  /** the launch: the panel hands over its form, the view's session checks and runs it */
  onLaunch: (form: TriloguePanelForm) => void;
}

function GenerationTable({
  models,
  table,
  onChange,
}: {
  models: readonly string[];
  table: ModelGenerationOverrides;
  onChange: (next: ModelGenerationOverrides) => void;
}) {
  const { t } = useTranslation(['strategies', 'common']);
  const catalogue = useSettingsStore((s) => s.models);
  const base = 'strategies:crossTrilogueAdaptive.view.messages';
  const edit = (model: string, mode: DebateMode, field: 'temperature' | 'topP', raw: string) => {
    const value = decimalOrUnset(raw);
    onChange(
      value === undefined
        ? editModelOverride(table, model, mode, {}, [field])
        : editModelOverride(table, model, mode, { [field]: value }),
    );
  };
  const choose = (model: string, mode: DebateMode, thinkingLevel: ThinkingLevel) =>
    onChange(editModelOverride(table, model, mode, { thinkingLevel }));
  return (
    <div className="flex flex-col gap-3" data-testid="trilogue-generation-table">
      {models.map((model) => {
        const fixed = fixedTemperatureForModel(model);
        const defaults = modelGenerationDefaults[model] ?? modelGenerationDefaults.default;
        const rows: Array<'temperature' | 'topP' | 'thinking'> = ['temperature'];
        if (model.startsWith('gemini-')) rows.push('topP');
        if (model.startsWith('gemini-3')) rows.push('thinking');
        return (
          <div key={model} className="rounded-md border border-border bg-white p-2">
            <div className="mb-1 flex items-center gap-2 text-xs font-semibold">
              {getModelDisplayName(model, catalogue)}
              {fixed !== undefined && (
                <Tooltip content={t('common:modelTemperatureLock.tooltip')}>
                  <span className="rounded bg-muted px-1.5 text-[10px]">
                    {t('common:modelTemperatureLock.badge')} {fixed}
                  </span>
                </Tooltip>
              )}
            </div>
            {rows.map((row) => (
              <div key={row} className="grid grid-cols-5 gap-1" data-testid={`trilogue-generation-row-${row}`}>
                {debateModes.map((mode) => {
                  const resolved = resolveModelGenerationParams(model, mode, table);
                  const title =
                    row === 'temperature'
                      ? t(`strategies:debateMode.${mode}`)
                      : row === 'topP'
                        ? t(`${base}.topP`)
                        : t(`${base}.thinking`);
                  if (row === 'thinking') {
                    return (
                      <label key={mode} className="flex flex-col text-[10px]" title={title}>
                        <select
                          className="h-7 rounded border border-border text-xs"
                          value={resolved.thinkingLevel ?? 'MEDIUM'}
                          onChange={(event) => choose(model, mode, event.target.value as ThinkingLevel)}
                        >
                          {['LOW', 'MEDIUM', 'HIGH'].map((level) => (
                            <option key={level}>{level}</option>
                          ))}
                        </select>
                        ({t(`${base}.default`)} {defaults[mode]?.thinkingLevel ?? 'MEDIUM'})
                      </label>
                    );
                  }
                  const isTemp = row === 'temperature';
                  const tableRow = tableGenerationParams(model, mode);
                  const shown = isTemp
                    ? (fixed ?? resolved.temperature ?? tableRow.temperature ?? 0.7)
                    : (resolved.topP ?? tableRow.topP ?? 0.95);
                  return (
                    <label key={mode} className="flex flex-col text-[10px]" title={title}>
                      <DraftNumberInput
                        min={0}
                        max={isTemp ? 2 : 1}
                        step={isTemp ? 0.1 : 0.05}
                        className="h-7 rounded border border-border px-1 text-xs disabled:opacity-50"
                        value={shown}
                        readOnly={isTemp && fixed !== undefined}
                        disabled={isTemp && fixed !== undefined}
                        aria-label={
                          isTemp && fixed !== undefined ? t('common:modelTemperatureLock.tooltip') : `${title} ${model}`
                        }
                        onValueChange={(raw) => edit(model, mode, isTemp ? 'temperature' : 'topP', raw)}
                      />
                      ({t(`${base}.default`)}{' '}
                      {formatNumber(
                        isTemp
                          ? (defaults[mode]?.temperature ?? modelGenerationDefaults.default[mode].temperature)
                          : (defaults[mode]?.topP ?? 0.95),
                        currentLanguage(),
                      )}
                      )
                    </label>
                  );
                })}
              </div>
            ))}
          </div>
        );
      })}
    </div>
  );
}

export function TrilogueConfigurationPanel({ variant, launching, error, onLaunch }: TrilogueConfigurationPanelProps) {
  const { t, i18n } = useTranslation(['strategies', 'common', 'errors', 'orchestration']);
  const language = i18n.language || 'fr-FR';
  const serviceDown = useServiceDown();
  const adaptive = variant === 'adaptive';
  const keys = adaptive ? 'strategies:crossTrilogueAdaptive.view' : 'strategies:crossTrilogue.view';
  const tipKeys = adaptive
    ? 'strategies:crossTrilogueAdaptive.view.tooltips'
    : 'strategies:crossDialogue.view.tooltips';
  const bounds = triloguePanelBounds[variant];
  const icon = adaptive ? '/adaptive_trilogue.svg' : '/cross_trilogue.svg';
  const models = useSettingsStore((s) => s.models);
  const saved = useSettingsStore((s) => s.selectedOrchestrationModels);
  const isSyncing = useSettingsStore((s) => s.isSyncingModels);
  const defaultSummary = useSettingsStore((s) => s.defaultSummaryModelId);

  const [slots, setSlots] = useState<string[]>(() => saved.slice(0, 3));
  const [subject, setSubject] = useState('');
  const [maxInput, setMaxInput] = useState(bounds.inputTokens.fallback);
  const [maxOutput, setMaxOutput] = useState(bounds.outputTokens.fallback);
  const [enableSummary, setEnableSummary] = useState(true);
  const [summaryModel, setSummaryModel] = useState<string | null>(null);
  const [summaryTokens, setSummaryTokens] = useState(1500);
  const [debateMode, setDebateMode] = useState<DebateMode>('balanced');
  const [adaptiveTemperature, setAdaptiveTemperature] = useState(true);
  const [table, setTable] = useState<ModelGenerationOverrides>({});
  const [tableOpen, setTableOpen] = useState(false);
  const [expanded, setExpanded] = useState(true);
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [syncText, setSyncText] = useState<string | null>(null);

  // The slots follow the settings' saved list whenever it changes.
  const [followed, setFollowed] = useState(saved);
  if (followed !== saved) {
    setFollowed(saved);
    setSlots(saved.slice(0, 3));
  }

  const choose = (position: number, value: string | null) => {
    const next = editSlot(slots, position, value);
    useSettingsStore.getState().setSelectedOrchestrationModels(next);
    setSlots(next);
  };

  const sync = async () => {
    const before = models.map((m) => ({ id: m.id, enabled: m.enabled }));
    try {
      await useSettingsStore.getState().syncAvailableModels();
      const after = useSettingsStore.getState().models;
      const text = modelSyncSummary(
        before,
        after,
        (kind, count) => t(`strategies:crossTrilogueAdaptive.view.stats.${kind}`, { count }),
        // The adaptive panel names providers by their label.
        { colon: labelColon(language), providerName: adaptive ? getProviderLabel : undefined },
      );
      setSyncText(text || t('strategies:crossTrilogueAdaptive.view.messages.noChangeDetected'));
    } catch (failure) {
      setSyncText(t('errors:syncFailed', { message: failure instanceof Error ? failure.message : String(failure) }));
    }
  };

  const launch = () =>
    onLaunch({
      selectedModels: slots,
      subject,
      maxInputTokens: maxInput,
      maxOutputTokens: maxOutput,
      enableSummary,
      summaryModelId: summaryModel,
      maxSummaryTokens: summaryTokens,
      debateMode,
      adaptiveTemperature,
      generationParams: table,
    });

  const busy = launching;
  const canLaunch = !serviceDown && !busy && subject.trim() !== '' && slots.length === 3;
  const modeName = (mode: DebateMode) => t(`strategies:crossDialogueAdaptive.view.debateModes.${mode}`, 'Balanced');
  const summaryOptions = [
    ...buildModelOptionsByCost(
      models.filter((m) => m.enabled),
      (id, list) => getModelDisplayName(id, list),
    ),
    ...(adaptive ? [] : [{ value: DISABLE_SUMMARY, label: t('strategies:crossDialogue.view.options.disableSummary') }]),
  ];
  const errorWord = t('common:error');

  return (
    <div className="flex flex-col gap-4 py-4" data-testid={`trilogue-panel-${variant}`}>
      <div className="flex items-center gap-2">
        <img src={icon} alt="" aria-hidden style={{ width: 28, height: 28 }} />
        <h2 className="font-strategy-title text-lg">{t(`${keys}.title`)}</h2>
        <Tooltip
          content={
            <StrategyTooltipContent icon={icon} name={t(`${keys}.title`)} description={t(`${keys}.description`)} />
          }
        >
          <Icon role="information" className="h-4 w-4" />
        </Tooltip>
        <SessionReadinessIndicator variant="strategyHeader" />
      </div>

      <Card className="@container flex flex-col gap-3 p-4">
        <div className="flex items-center justify-between">
          <span className="text-sm font-semibold">{t('common:labels.configurationSession')}</span>
          {expanded ? (
            <div className="flex items-center gap-1">
              {slots.length > 0 && (
                <Tooltip content={t('common:reset', 'Réinitialiser')}>
                  <Button
                    variant="ghost"
                    size="icon"
                    aria-label={t('common:reset', 'Réinitialiser')}
                    onClick={() => {
                      setSlots([]);
                      if (adaptive) setDebateMode('balanced');
                    }}
                    data-testid="trilogue-reset"
                  >
                    <Icon role="rotate" className="h-4 w-4" />
                  </Button>
                </Tooltip>
              )}
              <Tooltip content={t(`${tipKeys}.syncModels`)}>
                <Button
                  variant="ghost"
                  size="icon"
                  disabled={isSyncing}
                  aria-label={t(`${tipKeys}.syncModels`)}
                  onClick={() => void sync()}
                  data-testid="trilogue-sync-models"
                >
                  <Icon role="refresh" className={isSyncing ? 'h-4 w-4 animate-spin' : 'h-4 w-4'} />
                </Button>
              </Tooltip>
              <Tooltip content={t(`${tipKeys}.advancedSettings`)}>
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={t(`${tipKeys}.advancedSettings`)}
                  onClick={() => setAdvancedOpen(true)}
                  data-testid="trilogue-advanced"
                >
                  <Icon role="settings" className="h-4 w-4" />
                </Button>
              </Tooltip>
              <Tooltip content={t(`${tipKeys}.close`)}>
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={t(`${tipKeys}.close`)}
                  onClick={() => setExpanded(false)}
                >
                  <Icon role="chevronUp" className="h-4 w-4" />
                </Button>
              </Tooltip>
            </div>
          ) : (
            <Button
              variant="ghost"
              size="icon"
              aria-label={t('common:labels.configurationSession')}
              onClick={() => setExpanded(true)}
            >
              <Icon role="chevronDown" className="h-4 w-4" />
            </Button>
          )}
        </div>
        {!expanded && slots.length > 0 && (
          <p className="text-xs text-muted-foreground">
            {slots
              .map(
                (id, i) =>
                  `${t('strategies:crossDialogue.turnCard.modelAlias', { letter: letters[i] })} : ${getModelDisplayName(id, models)}`,
              )
              .join(' | ')}
            {adaptive && ` | ${t('strategies:crossDialogue.turnCard.mode')} : ${modeName(debateMode)}`}
          </p>
        )}
        {expanded && (
          <>
            <div className="grid gap-3 @2xl:grid-cols-3">
              {letters.map((letter, i) => (
                <label key={letter} className="flex flex-col gap-1 text-xs" data-testid={`trilogue-slot-${letter}`}>
                  {t('strategies:crossDialogue.turnCard.modelAlias', { letter })}
                  <ModelPicker
                    models={models.filter((m) => m.enabled)}
                    value={slots[i] ?? null}
                    onValueChange={(id) => choose(i, id || null)}
                    placeholder={t('common:placeholders.selectModel')}
                    showWebBadge
                    showReasoningBadge
                    showRoleBadge
                    roleLabel={letter}
                    includeOllama={false}
                    excludedModelIds={slots.filter((_, j) => j !== i)}
                    titleApiKeyRequired={(provider) =>
                      t('strategies:crossTrilogueAdaptive.view.errors.apiKeyRequired', { provider })
                    }
                  />
                </label>
              ))}
            </div>
            {isSyncing ? (
              <p className="text-xs text-muted-foreground">{t('orchestration:sessionReadiness.modelListSyncLine')}</p>
            ) : (
              slots.length > 0 &&
              slots.length < 3 && (
                <p className="text-xs text-muted-foreground">
                  {t(`${keys}.messages.selectMoreModels`, { count: 3 - slots.length })}
                </p>
              )
            )}
            {adaptive && (
              <DebateModeSelector
                value={debateMode}
                onValueChange={setDebateMode}
                label={t('strategies:crossTrilogueAdaptive.view.labels.debateMode')}
                tooltipTitle={t('strategies:crossTrilogueAdaptive.view.divergence.title')}
                tooltipModes={debateModes.map((mode) => ({
                  name: t(`strategies:crossTrilogueAdaptive.view.divergence.${mode}.name`),
                  description: t(`strategies:crossTrilogueAdaptive.view.divergence.${mode}.description`),
                }))}
              />
            )}
          </>
        )}
      </Card>

      <Card className="flex flex-col gap-3 p-4">
        <label className="flex flex-col gap-1 text-sm font-semibold">
          {t(`${keys}.labels.subject`)}
          <Textarea
            value={subject}
            onChange={(event) => setSubject(event.target.value)}
            placeholder={
              adaptive
                ? t('strategies:crossTrilogueAdaptive.view.placeholders.initialPrompt')
                : t('strategies:crossDialogue.view.placeholders.initialPrompt')
            }
            disabled={launching}
            rows={4}
            data-testid="trilogue-subject"
          />
        </label>
        <Button variant="launch" disabled={!canLaunch} onClick={launch} data-testid="trilogue-launch">
          {busy ? (
            <>
              <Icon role="spinner" className="h-4 w-4 animate-spin" />
              {t('strategies:crossDialogue.view.messages.turnInProgress')}
            </>
          ) : (
            <>
              {t(`${keys}.messages.launchDialogue`)}
              <Icon role="arrowRight" className="h-4 w-4" />
            </>
          )}
        </Button>
        {error && (
          <div
            role="alert"
            className="rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-700"
            data-testid="trilogue-panel-error"
          >
            {describeStoredError(error, t)}
          </div>
        )}
      </Card>

      {syncText !== null && (
        <CrossDialog
          title={t('strategies:crossTrilogueAdaptive.view.messages.validationResult')}
          closeLabel={t(`${tipKeys}.close`)}
          onClose={() => setSyncText(null)}
          testId="trilogue-sync-dialog"
        >
          {syncText.split(' • ').map((line, i) => (
            <p
              key={i}
              className={
                line.includes('Erreur') || (!adaptive && errorWord && line.includes(errorWord))
                  ? 'text-sm text-red-600'
                  : 'text-sm text-muted-foreground'
              }
            >
              {line}
            </p>
          ))}
        </CrossDialog>
      )}

      {advancedOpen && (
        <CrossDialog
          title={
            adaptive
              ? t('strategies:crossTrilogueAdaptive.view.messages.advancedSettingsTitle')
              : t('strategies:crossDialogue.view.messages.advancedSettingsTitle')
          }
          closeLabel={t(`${tipKeys}.close`)}
          onClose={() => setAdvancedOpen(false)}
          testId="trilogue-advanced-dialog"
        >
          <div className="flex flex-col gap-4 overflow-y-auto text-sm">
            <WebSearchSessionToggle />
            <div className="flex flex-col gap-2">
              <label className="flex items-center gap-2">
                <input
                  type="checkbox"
                  checked={enableSummary}
                  onChange={(event) => setEnableSummary(event.target.checked)}
                  data-testid="trilogue-summary-switch"
                />
                {t('strategies:crossDialogue.view.labels.contextSummaryTitle')}
                <Tooltip
                  content={`${t('strategies:crossDialogue.view.messages.contextSummaryTooltip')}\n\n${t('strategies:crossDialogue.view.messages.contextSummaryDefaultHint')}`}
                >
                  <Icon role="information" className="h-3.5 w-3.5" />
                </Tooltip>
              </label>
              {enableSummary && (
                <div className="flex flex-wrap items-center gap-2">
                  <Select
                    options={summaryOptions}
                    value={summaryModel ?? defaultSummary ?? undefined}
                    placeholder={t('strategies:crossDialogue.view.placeholders.chooseSummaryModel')}
                    onValueChange={(value) => {
                      if (value === DISABLE_SUMMARY) setEnableSummary(false);
                      else setSummaryModel(value);
                    }}
                    getOptionTooltip={(option) => {
                      const entry = models.find((m) => m.id === option.value);
                      if (!entry) return undefined;
                      const price = getModelPricing(entry.id, entry.provider);
                      return `in : ${formatPricePer1k(price.costPerTokenIn, language)} · out : ${formatPricePer1k(price.costPerTokenOut, language)}`;
                    }}
                    className="w-64"
                    floating
                    aria-label={t('strategies:crossDialogue.view.placeholders.chooseSummaryModel')}
                  />
                  <span className="text-xs">{t('strategies:crossDialogue.view.labels.maxTokensShort')}</span>
                  <NumberField
                    value={summaryTokens}
                    min={bounds.summaryTokens.min}
                    max={bounds.summaryTokens.max}
                    label={t('strategies:crossDialogue.view.labels.maxTokensShort')}
                    parse={(raw) => setSummaryTokens(fieldFromInput(raw, bounds.summaryTokens))}
                    testId="trilogue-summary-tokens"
                  />
                </div>
              )}
            </div>
            {adaptive && (
              <div className="flex flex-col gap-2">
                <label className="flex items-center gap-2">
                  <input
                    id="enableAdaptiveGenerationParams"
                    type="checkbox"
                    checked={adaptiveTemperature}
                    onChange={(event) => setAdaptiveTemperature(event.target.checked)}
                  />
                  <TemperatureIcon className="h-4 w-4" />
                  {t('strategies:crossTrilogueAdaptive.view.messages.adaptiveTemperatureTitle')}
                  <Tooltip content={t('strategies:crossTrilogueAdaptive.view.messages.adaptiveTemperatureTooltip')}>
                    <Icon role="information" className="h-3.5 w-3.5" />
                  </Tooltip>
                </label>
                {adaptiveTemperature && slots.length > 0 && (
                  <div
                    className="rounded-md bg-white p-2"
                    style={{ border: tableOpen ? '1px solid #c9c2cc' : undefined }}
                  >
                    <Tooltip
                      content={t(
                        'strategies:crossTrilogueAdaptive.view.messages.generationParams.temperatureConfigTooltip',
                      )}
                    >
                      <button
                        type="button"
                        className="flex w-full items-center justify-between gap-3 text-left text-xs"
                        onClick={() => setTableOpen(!tableOpen)}
                        data-testid="trilogue-generation-toggle"
                      >
                        <span className="min-w-0">
                          {t('strategies:crossTrilogueAdaptive.view.messages.generationParams.temperatureConfigTitle')}
                        </span>
                        <span className="flex shrink-0 items-center gap-1">
                          {tableOpen
                            ? t('strategies:crossTrilogueAdaptive.view.messages.generationParams.hide')
                            : t('strategies:crossTrilogueAdaptive.view.messages.generationParams.show')}
                          <Icon role={tableOpen ? 'chevronUp' : 'chevronDown'} className="h-3.5 w-3.5" />
                        </span>
                      </button>
                    </Tooltip>
                    {tableOpen && <GenerationTable models={slots} table={table} onChange={setTable} />}
                  </div>
                )}
              </div>
            )}
            <div className="flex flex-wrap items-center gap-2">
              <span className="font-semibold">{t('strategies:crossDialogue.view.labels.tokenLimits')}</span>
              <Tooltip content={t('strategies:crossDialogue.view.messages.maxInputTokensDescription')}>
                <span className="text-xs">{t('strategies:crossDialogue.view.labels.inputTokenShort')}</span>
              </Tooltip>
              <NumberField
                value={maxInput}
                min={bounds.inputTokens.min}
                max={bounds.inputTokens.max}
                label={t('strategies:crossDialogue.view.labels.inputTokenShort')}
                parse={(raw) => setMaxInput(fieldFromInput(raw, bounds.inputTokens))}
                testId="trilogue-input-tokens"
              />
              <Tooltip content={t('strategies:crossDialogue.view.messages.maxOutputTokensDescription')}>
                <span className="text-xs">{t('strategies:crossDialogue.view.labels.outputTokenShort')}</span>
              </Tooltip>
              <NumberField
                value={maxOutput}
                min={bounds.outputTokens.min}
                max={bounds.outputTokens.max}
                label={t('strategies:crossDialogue.view.labels.outputTokenShort')}
                parse={(raw) => setMaxOutput(fieldFromInput(raw, bounds.outputTokens))}
                testId="trilogue-output-tokens"
              />
            </div>
          </div>
        </CrossDialog>
      )}
    </div>
  );
}
