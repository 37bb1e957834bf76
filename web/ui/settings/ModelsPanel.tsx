// The "models" tab: default debate models, analysis model, mode and temperatures, summary model.
import { useEffect, useMemo, useState } from 'react';
import { AlertCircle, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button, Icon, Select, Tooltip, mergeClassNames, type SelectOption } from '@ui/kit';
import { SynthesisModesTooltipContent } from '@ui/views/shared/SynthesisModesTooltipContent';
import { getModelDisplayName, type ModelEntry } from '@core/models/catalogue';
import { isProviderHeaderValue, modelSelectStyles } from '@core/models/pricing';
import { ModelPicker } from './ModelPicker';
import { useSettingsStore } from '@state/settings/settingsStore';
import { SynthesisTemperatureEditor } from './SynthesisTemperatureEditor';
import {
  offeredSynthesisModes,
  synthesisModeDescriptionKey,
  synthesisModeIconUrl,
  synthesisModeNameKey,
  type SynthesisMode,
} from '@core/debate/modes';

const SLOT_LETTERS = ['A', 'B', 'C'] as const;
const MAX_SLOTS = SLOT_LETTERS.length;
const TOOLTIP_MODES: readonly SynthesisMode[] = [
  'meta',
  'balanced',
  'emergent',
  'disagreements',
  'archaeology',
  'prospective',
];

export interface ModelAvailability {
  available: ModelEntry[];
  analysis: ModelEntry[];
  unavailableSelection: string[];
  slots: string[];
  temperatureModels: string[];
}

/** The lists the panel derives from the store. */
export function deriveModelAvailability(
  models: readonly ModelEntry[],
  apiKeys: Partial<Record<string, string>>,
  selected: readonly string[],
  defaultSynthesisModelId: string | null,
): ModelAvailability {
  const usable = (provider: string) => provider === 'ollama' || Boolean(apiKeys[provider]);
  const available = models.filter((m) => m.enabled && usable(m.provider));
  const availableIds = new Set(available.map((m) => m.id));
  const firstAvailableSelected = selected.find((id) => availableIds.has(id));
  const temperatureModel = defaultSynthesisModelId || firstAvailableSelected || available[0]?.id;
  return {
    available,
    analysis: available.filter((m) => m.modelType !== 'dialogue'),
    unavailableSelection: selected.filter((id) => !availableIds.has(id)),
    slots: SLOT_LETTERS.map((_, i) => selected[i] ?? ''),
    temperatureModels: temperatureModel ? [temperatureModel] : [],
  };
}

/** Puts a model into a slot; empty slots close up. */
export function selectionWithSlot(slots: readonly string[], slot: number, modelId: string): string[] {
  const next = [...slots];
  next[slot] = modelId;
  return next.filter(Boolean);
}

function MaskIcon({ url, size = 16, scale }: { url: string; size?: number; scale?: string }) {
  const mask = `url(${url})`;
  return (
    <span
      aria-hidden
      className="inline-block shrink-0 bg-current"
      style={{
        width: size,
        height: size,
        maskImage: mask,
        WebkitMaskImage: mask,
        maskSize: scale ?? 'contain',
        WebkitMaskSize: scale ?? 'contain',
        maskRepeat: 'no-repeat',
        maskPosition: 'center',
      }}
    />
  );
}

function ResetButton({ onClick, label }: { onClick: () => void; label: string }) {
  return (
    <Tooltip content={label} variant="header">
      <Button variant="ghost" size="icon" className="h-7 w-7" aria-label={label} onClick={onClick}>
        <Icon role="rotate" className="h-3.5 w-3.5" />
      </Button>
    </Tooltip>
  );
}

function InfoTip({
  content,
  maxWidth,
  ...rest
}: {
  content: React.ReactNode;
  maxWidth: string;
  variant?: 'header';
  backgroundColor?: string;
  contentNoScroll?: boolean;
}) {
  return (
    <Tooltip content={content} side="left" maxWidth={maxWidth} {...rest}>
      <span tabIndex={0} className="inline-flex cursor-help text-[#615d68]">
        <Icon role="information" className="h-4 w-4" />
      </span>
    </Tooltip>
  );
}

function SynthesisModesTooltip() {
  const { t } = useTranslation(['orchestration', 'common']);
  return (
    <SynthesisModesTooltipContent
      title={t('orchestration:synthesisModesTooltipTitle')}
      modes={TOOLTIP_MODES.map((mode) => ({
        name: t(synthesisModeNameKey(mode)),
        description: t(synthesisModeDescriptionKey(mode)),
        icon: synthesisModeIconUrl(mode),
      }))}
      footer={t('common:labels.synthesisModeFooterNote')}
    />
  );
}

function StrategiesTab({ availability }: { availability: ModelAvailability }) {
  const { t } = useTranslation(['common', 'strategies']);
  const models = useSettingsStore((s) => s.models);
  const selected = useSettingsStore((s) => s.selectedOrchestrationModels);
  const setSelected = useSettingsStore((s) => s.setSelectedOrchestrationModels);
  const { available, unavailableSelection, slots } = availability;
  const alias = (i: number) => t('strategies:crossDialogue.turnCard.modelAlias', { letter: SLOT_LETTERS[i] });
  const availableIds = new Set(available.map((m) => m.id));

  return (
    <div className="space-y-3">
      <p className="text-xs text-muted-foreground">{t('common:labels.orchestrationDescription')}</p>
      {selected.length > 0 && (
        <div
          className="flex items-center justify-between gap-2 text-xs text-[#291934]"
          data-testid="selected-models-line"
        >
          <span>
            {selected
              .slice(0, MAX_SLOTS)
              .map((id, i) => `${alias(i)} : ${getModelDisplayName(id, models)}`)
              .join(' | ')}
          </span>
          <ResetButton label={t('common:actions.reset')} onClick={() => setSelected([])} />
        </div>
      )}
      {unavailableSelection.length > 0 && (
        <div role="alert" className="rounded-md border border-amber-300 bg-amber-50 p-2 text-xs text-amber-900">
          <div className="flex items-start gap-1.5">
            <AlertCircle aria-hidden className="mt-0.5 h-3.5 w-3.5 shrink-0" />
            <div>
              <div>{t('common:modelSelection.unavailableInSelection', { count: unavailableSelection.length })}</div>
              <div className="font-medium">
                {unavailableSelection.map((id) => models.find((m) => m.id === id)?.name || id).join(', ')}
              </div>
            </div>
          </div>
          <div className="mt-2 flex flex-wrap gap-2">
            <Button
              variant="outline"
              size="sm"
              onClick={() => setSelected(selected.filter((id) => availableIds.has(id)))}
            >
              <Trash2 aria-hidden className="h-3 w-3" />
              {t('common:modelSelection.removeUnavailable')}
            </Button>
            <Button variant="outline" size="sm" onClick={() => setSelected([])}>
              <Icon role="rotate" className="h-3 w-3" />
              {t('common:modelSelection.resetAll')}
            </Button>
          </div>
        </div>
      )}
      {selected.length === 1 && (
        <div role="alert" className="flex items-center gap-1.5 text-xs text-[#b45309]">
          <AlertCircle aria-hidden className="h-3.5 w-3.5" />
          {t('common:modelSelection.minTwoModelsRequired')}
        </div>
      )}
      {SLOT_LETTERS.map((letter, i) => (
        <div key={letter} className="space-y-1" data-slot={letter}>
          <div className="text-xs font-medium text-[#291934]">{alias(i)}</div>
          <ModelPicker
            models={available}
            value={slots[i]}
            onValueChange={(id) => setSelected(selectionWithSlot(slots, i, id))}
            placeholder={t('common:placeholders.selectModel')}
            showWebBadge
            showReasoningBadge
            showRoleBadge
            roleLabel={letter}
            excludedModelIds={slots.filter((id, j) => j !== i && id)}
            includeOllama
            getModelLabel={(id) => getModelDisplayName(id, models)}
          />
        </div>
      ))}
    </div>
  );
}

function SynthesisTab({ availability }: { availability: ModelAvailability }) {
  const { t } = useTranslation(['common', 'orchestration']);
  const models = useSettingsStore((s) => s.models);
  const synthesisModelId = useSettingsStore((s) => s.defaultSynthesisModelId);
  const setSynthesisModelId = useSettingsStore((s) => s.setDefaultSynthesisModelId);
  const modeId = useSettingsStore((s) => s.defaultSynthesisModeId);
  const setModeId = useSettingsStore((s) => s.setDefaultSynthesisModeId);
  const params = useSettingsStore((s) => s.synthesisGenerationParams);
  const setParams = useSettingsStore((s) => s.setSynthesisGenerationParams);
  const [showParams, setShowParams] = useState(false);

  const modeOptions: SelectOption[] = offeredSynthesisModes.map((mode) => ({
    value: mode,
    label: (
      <span className="inline-flex items-center gap-1.5">
        <MaskIcon url={synthesisModeIconUrl(mode)} size={14} />
        {t(synthesisModeNameKey(mode))}
      </span>
    ),
  }));
  const { plain } = modelSelectStyles;

  return (
    <div className="space-y-3">
      <p className="text-xs text-muted-foreground">{t('common:labels.synthesisTabDescription')}</p>
      <div className="space-y-2 rounded-md border border-border p-2">
        <div className="flex items-center gap-1.5">
          <div className="min-w-0 flex-1">
            <ModelPicker
              models={availability.analysis}
              value={synthesisModelId ?? ''}
              onValueChange={(id) => {
                if (!id || isProviderHeaderValue(id)) return;
                setSynthesisModelId(id);
              }}
              placeholder={t('common:placeholders.selectSynthesisModel')}
              showWebBadge={false}
              showReasoningBadge
              includeOllama={false}
              getModelLabel={(id) => getModelDisplayName(id, models)}
            />
          </div>
          <InfoTip content={t('common:labels.synthesisModelHint')} maxWidth="min(260px, 85vw)" />
          {synthesisModelId && (
            <ResetButton label={t('common:actions.reset')} onClick={() => setSynthesisModelId(null)} />
          )}
        </div>
        <div className="flex items-center gap-1.5">
          <div className="min-w-0 flex-1">
            <Select
              options={modeOptions}
              value={modeId}
              onValueChange={(v) => setModeId(v as SynthesisMode)}
              triggerClassName={plain.triggerClassName}
              optionClassName={plain.optionClassName}
              chevronClassName={plain.chevronClassName}
              activeOptionBackground={plain.activeOptionBackground}
              triggerStyle={plain.triggerStyle}
              dropdownStyle={plain.dropdownStyle}
              dropdownMinWidth={plain.dropdownMinWidth}
            />
          </div>
          <InfoTip
            content={<SynthesisModesTooltip />}
            maxWidth="min(720px, 92vw)"
            variant="header"
            backgroundColor="#f5f5f3"
            contentNoScroll
          />
        </div>
      </div>
      {availability.temperatureModels.length > 0 && (
        <div className="rounded-md border border-border p-2">
          <SynthesisTemperatureEditor
            modelIds={availability.temperatureModels}
            synthesisGenerationParams={params}
            setSynthesisGenerationParams={setParams}
            showGenerationParams={showParams}
            setShowGenerationParams={setShowParams}
            getModelDisplayName={(id) => getModelDisplayName(id, models)}
          />
        </div>
      )}
    </div>
  );
}

function SummaryTab({ availability }: { availability: ModelAvailability }) {
  const { t } = useTranslation(['common', 'strategies']);
  const models = useSettingsStore((s) => s.models);
  const summaryModelId = useSettingsStore((s) => s.defaultSummaryModelId);
  const setSummaryModelId = useSettingsStore((s) => s.setDefaultSummaryModelId);
  return (
    <div className="space-y-3">
      <div className="text-xs text-muted-foreground">
        <div className="font-bold text-[#291934]">{t('common:labels.contextSummaries')}</div>
        <p>{t('common:labels.contextSummariesDescription')}</p>
      </div>
      <div className="space-y-2 rounded-md border border-border p-2">
        <div className="flex items-center gap-1.5 text-xs font-medium text-[#291934]">
          <span>{t('common:labels.summaryModel')}</span>
          <InfoTip
            content={t('strategies:crossDialogue.view.messages.contextSummaryTooltip')}
            maxWidth="min(280px, 85vw)"
          />
          {summaryModelId && <ResetButton label={t('common:actions.reset')} onClick={() => setSummaryModelId(null)} />}
        </div>
        <ModelPicker
          models={availability.available}
          value={summaryModelId ?? ''}
          onValueChange={(id) => setSummaryModelId(id)}
          placeholder={t('strategies:crossDialogue.view.placeholders.chooseSummaryModel')}
          showWebBadge={false}
          showReasoningBadge={false}
          includeOllama
          getModelLabel={(id) => getModelDisplayName(id, models)}
        />
      </div>
    </div>
  );
}

type SubTab = 'strategies' | 'synthesis' | 'summary';

export function ModelsSettingsPanel() {
  const { t } = useTranslation('common');
  const [tab, setTab] = useState<SubTab>('strategies');
  const models = useSettingsStore((s) => s.models);
  const apiKeys = useSettingsStore((s) => s.apiKeys);
  const selected = useSettingsStore((s) => s.selectedOrchestrationModels);
  const setSelected = useSettingsStore((s) => s.setSelectedOrchestrationModels);
  const synthesisModelId = useSettingsStore((s) => s.defaultSynthesisModelId);

  useEffect(() => {
    if (selected.length > MAX_SLOTS) setSelected(selected.slice(0, MAX_SLOTS));
  }, [selected, setSelected]);

  const availability = useMemo(
    () => deriveModelAvailability(models, apiKeys, selected, synthesisModelId),
    [models, apiKeys, selected, synthesisModelId],
  );

  const tabs: Array<{ id: SubTab; label: string; icon: React.ReactNode }> = [
    {
      id: 'strategies',
      label: t('common:labels.strategies'),
      icon: <MaskIcon url="/strategies.svg" size={14} scale="92%" />,
    },
    {
      id: 'synthesis',
      label: t('common:labels.synthesisAnalysisTab'),
      icon: <MaskIcon url="/synthese_analyse.svg" size={14} />,
    },
    { id: 'summary', label: t('common:labels.summaries'), icon: <Icon role="file" className="h-3.5 w-3.5" /> },
  ];

  return (
    <div className="space-y-3">
      <div role="tablist" className="flex h-8 gap-1">
        {tabs.map(({ id, label, icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            data-state={tab === id ? 'active' : 'inactive'}
            onClick={() => setTab(id)}
            // Equal thirds whatever the label's length; a label never wraps onto a second line.
            className={mergeClassNames(
              'flex min-w-0 flex-1 basis-0 cursor-pointer items-center justify-center gap-1 rounded-md px-1 text-xs whitespace-nowrap',
              tab === id ? 'bg-[#291934] text-[#f8f9f4]' : 'bg-transparent text-[#291934] hover:bg-[#e0dee1]',
            )}
          >
            {icon}
            <span className="truncate">{label}</span>
          </button>
        ))}
      </div>
      {tab === 'strategies' && <StrategiesTab availability={availability} />}
      {tab === 'synthesis' && <SynthesisTab availability={availability} />}
      {tab === 'summary' && <SummaryTab availability={availability} />}
    </div>
  );
}
