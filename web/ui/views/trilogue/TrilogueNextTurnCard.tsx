// The card under a trilogue's turns: intervention, continue, cancel and analysis.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import {
  debateModes,
  normalizeSynthesisMode,
  offeredSynthesisModes,
  synthesisModeIconUrl,
  SYNTHESIS_SEPARATOR_AFTER,
  SYNTHESIS_SEPARATOR_VALUE,
} from '@core/debate/modes';
import { getModelDisplayName } from '@core/models/catalogue';
import { buildGroupedModelOptions, isProviderHeaderValue } from '@core/models/pricing';
import { describeStoredError } from '@i18n/storedErrors';
import type { TrilogueSession } from '@state/views/trilogueSession';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Button, Card, Icon, Select, Textarea, Tooltip } from '@ui/kit';
import { ModelPicker } from '@ui/settings/ModelPicker';
import { DebateModeSelector } from '@ui/views/shared/DebateModeSelector';
import { Switch } from '@ui/views/shared/Switch';
import { SynthesisModesTooltipContent } from '@ui/views/shared/SynthesisModesTooltipContent';
import { SynthesisTemperatureInline } from '@ui/views/shared/SynthesisTemperatureInline';
import { WebSearchSessionToggleCompact } from '@ui/views/shared/WebSearchSessionToggle';
import { strategyViewStyles } from '@ui/views/shared/strategyViewStyles';

const tooltipModes = ['meta', 'balanced', 'emergent', 'disagreements', 'archaeology', 'prospective'] as const;

export interface TrilogueNextTurnCardProps {
  session: TrilogueSession;
  /** debate turns shown (the provisional one included) */
  shownCount: number;
  /** every record of the strategy, analyses included */
  strategyCount: number;
  hasConfiguration: boolean;
  /** the tabbed layout: no cancel button, a plain list of analysis models */
  compact?: boolean;
}

export function TrilogueNextTurnCard({
  session,
  shownCount,
  strategyCount,
  hasConfiguration,
  compact = false,
}: TrilogueNextTurnCardProps) {
  const { t } = useTranslation(['strategies', 'common', 'errors', 'orchestration']);
  const adaptive = session.variant === 'adaptive';
  const keys = adaptive ? 'strategies:crossTrilogueAdaptive.view' : 'strategies:crossTrilogue.view';
  const s = useStore(session.local);
  const models = useSettingsStore((st) => st.models);
  const interventionOpen = useSettingsStore((st) => st.interventionInputOpen);
  const setInterventionOpen = useSettingsStore((st) => st.setInterventionInputOpen);
  const globalSynthesis = useSettingsStore((st) => st.synthesisGenerationParams);
  const rowRef = useRef<HTMLDivElement>(null);
  const provisional = s.provisional !== null;
  const nameOf = (id: string) => getModelDisplayName(id, models);

  const analysisModels = adaptive ? models.filter((m) => m.enabled && m.modelType !== 'dialogue') : models;
  const modeOptions = offeredSynthesisModes.flatMap((mode) => {
    const nameKey = adaptive
      ? `strategies:crossDialogueAdaptive.view.synthesisModes.${mode}`
      : `strategies:crossDialogue.view.synthesisModes.${mode}`;
    const option = {
      value: mode,
      label: (
        <span className="flex items-center gap-1.5">
          <img src={synthesisModeIconUrl(mode)} alt="" aria-hidden style={{ width: 14, height: 14 }} />
          {t(nameKey)}
        </span>
      ),
    };
    return mode === SYNTHESIS_SEPARATOR_AFTER
      ? [option, { value: SYNTHESIS_SEPARATOR_VALUE, label: '', isSeparator: true }]
      : [option];
  });

  const continueDisabled =
    s.continuing || provisional || (!adaptive && (s.restoring || !hasConfiguration || shownCount === 0));
  const cancelDisabled = s.deleting || s.continuing || provisional || (!adaptive && (s.restoring || s.analysing));
  const listsDisabled = s.restoring || s.analysing || provisional;
  const generateDisabled =
    !s.analysisModelId || s.restoring || s.analysing || provisional || !hasConfiguration || shownCount === 0;
  const showAnalysis = adaptive ? shownCount >= 2 : shownCount >= 1;

  const toggleIntervention = () => {
    const next = !interventionOpen;
    setInterventionOpen(next);
    if (!next) session.set({ intervention: '', focusOnly: false });
    else requestAnimationFrame(() => rowRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' }));
  };

  return (
    <Card
      className="flex flex-col gap-3 p-4"
      style={{ backgroundColor: strategyViewStyles.colors.nextTurnBackground }}
      data-testid="trilogue-next-turn"
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span style={strategyViewStyles.nextTurnHeading}>{t(`${keys}.labels.nextTurn`)}</span>
        <div className="flex items-center gap-3">
          {adaptive && (
            <DebateModeSelector
              value={s.debateMode}
              onValueChange={(mode) => session.set({ debateMode: mode })}
              disabled={s.focusOnly}
              label={t('strategies:crossTrilogueAdaptive.view.labels.debateMode')}
              tooltipTitle={t('strategies:crossTrilogueAdaptive.view.divergence.title')}
              tooltipModes={debateModes.map((mode) => ({
                name: t(`strategies:crossTrilogueAdaptive.view.divergence.${mode}.name`),
                description: t(`strategies:crossTrilogueAdaptive.view.divergence.${mode}.description`),
              }))}
            />
          )}
          <WebSearchSessionToggleCompact />
        </div>
      </div>

      {s.error && (
        <div
          role="alert"
          className="rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-700"
          data-testid="trilogue-error"
        >
          {describeStoredError(s.error, t)}
        </div>
      )}

      {(!adaptive || shownCount > 0) && (
        <div className="flex flex-col gap-2 rounded-md p-3" style={{ backgroundColor: '#f5f6f4' }}>
          <div className="flex items-center justify-between">
            <span className="flex items-center gap-1.5" style={strategyViewStyles.nextTurnLabel}>
              {t(`${keys}.labels.userIntervention`)}
              {adaptive && (
                <Tooltip content={t('strategies:crossTrilogueAdaptive.view.messages.guidanceTooltip')}>
                  <Icon role="information" className="h-3.5 w-3.5" />
                </Tooltip>
              )}
            </span>
            <button
              type="button"
              className="flex items-center gap-1 text-xs"
              onClick={toggleIntervention}
              data-testid="trilogue-intervention-toggle"
            >
              {interventionOpen
                ? adaptive
                  ? t('strategies:crossTrilogueAdaptive.view.messages.generationParams.hide')
                  : t('common:actions.hide')
                : adaptive
                  ? t('strategies:crossTrilogueAdaptive.view.messages.generationParams.show')
                  : t('common:actions.show')}
              <Icon role={interventionOpen ? 'chevronUp' : 'chevronDown'} className="h-3.5 w-3.5" />
            </button>
          </div>
          {interventionOpen && (
            <>
              <Textarea
                value={s.intervention}
                onChange={(event) => session.set({ intervention: event.target.value })}
                placeholder={
                  adaptive
                    ? t('strategies:crossTrilogueAdaptive.view.messages.interventionPlaceholder')
                    : t('strategies:crossTrilogue.view.placeholders.userIntervention')
                }
                rows={3}
                data-testid="trilogue-intervention"
              />
              {adaptive && (
                <div className="flex items-center gap-2" style={{ opacity: s.intervention.trim() ? 1 : 0.85 }}>
                  <Tooltip content={t('strategies:crossTrilogueAdaptive.view.messages.focusToggleTooltip')}>
                    <span style={strategyViewStyles.nextTurnLabel}>
                      {t('strategies:crossTrilogueAdaptive.view.messages.focusToggleLabel')}
                    </span>
                  </Tooltip>
                  <Switch
                    checked={s.focusOnly}
                    onCheckedChange={(on) => session.set({ focusOnly: on })}
                    aria-label={t('strategies:crossTrilogueAdaptive.view.messages.focusToggleLabel')}
                    data-testid="trilogue-focus"
                  />
                </div>
              )}
            </>
          )}
        </div>
      )}

      <div ref={rowRef} className="flex items-center gap-2">
        {!compact && strategyCount > 1 && (
          <Tooltip content={t('common:actions.cancelLastTurnTooltip')} delay={300}>
            <Button
              variant="outline"
              size="icon"
              disabled={cancelDisabled}
              onClick={() => void session.cancelLastTurn()}
              aria-label={t('common:actions.cancelLastTurnTooltip')}
              data-testid="trilogue-cancel-last"
            >
              {s.deleting ? (
                <Icon role="spinner" className="h-4 w-4 animate-spin" />
              ) : (
                <Icon role="arrowLeft" className="h-4 w-4" />
              )}
            </Button>
          </Tooltip>
        )}
        <Button
          variant="launch"
          className="flex-1"
          disabled={continueDisabled}
          title={!adaptive && s.restoring ? t('errors:sessionRestoringBackend') : undefined}
          onClick={() => void session.continueTurn()}
          data-testid="trilogue-continue"
        >
          {!adaptive && s.restoring ? (
            <>
              <Icon role="spinner" className="h-4 w-4 animate-spin" />
              {t('errors:sessionRestoringBackend')}
            </>
          ) : s.continuing || provisional ? (
            <>
              <Icon role="spinner" className="h-4 w-4 animate-spin" />
              {adaptive
                ? t('strategies:crossTrilogueAdaptive.view.messages.turnInProgress')
                : t('strategies:crossDialogue.view.messages.turnInProgress')}
            </>
          ) : (
            <>
              {t(`${keys}.messages.continueTrilogue`)}
              <Icon role="arrowRight" className="h-4 w-4" />
            </>
          )}
        </Button>
      </div>

      {showAnalysis && (
        <div className="flex flex-col gap-2 border-t border-border pt-3" data-testid="trilogue-analysis-section">
          <span className="flex items-center gap-1.5" style={strategyViewStyles.nextTurnLabel}>
            {t('orchestration:synthesisSectionTitle', "Génération d'analyse")}
            <Tooltip
              maxWidth="760px"
              content={
                <SynthesisModesTooltipContent
                  title={
                    adaptive
                      ? t('strategies:crossDialogueAdaptive.view.synthesisModesTooltipTitle', "Modes d'analyse")
                      : t('strategies:crossDialogue.view.synthesisModesTooltipTitle', "Modes d'analyse")
                  }
                  modes={tooltipModes.map((mode) => ({
                    name: adaptive
                      ? t(`strategies:crossDialogueAdaptive.view.synthesisModes.${mode}`)
                      : t(`strategies:crossDialogue.view.synthesisModes.${mode}`),
                    description: adaptive
                      ? t(`strategies:crossDialogueAdaptive.view.messages.synthesisModeTooltips.${mode}`)
                      : t(`strategies:crossDialogue.view.synthesisModeTooltips.${mode}`),
                    icon: synthesisModeIconUrl(mode),
                  }))}
                />
              }
            >
              <Icon role="information" className="h-3.5 w-3.5" />
            </Tooltip>
          </span>
          <div className="grid grid-cols-1 items-center gap-2 sm:grid-cols-3">
            {adaptive && !compact ? (
              <ModelPicker
                models={analysisModels}
                value={s.analysisModelId}
                onValueChange={(id) => session.set({ analysisModelId: !id || isProviderHeaderValue(id) ? null : id })}
                placeholder={t('strategies:crossDialogue.view.placeholders.selectSummaryModel')}
                showWebBadge={false}
                showReasoningBadge
                includeOllama={false}
                disabled={listsDisabled}
              />
            ) : (
              <Select
                options={buildGroupedModelOptions(adaptive ? analysisModels : models, (id) => nameOf(id))}
                value={s.analysisModelId ?? undefined}
                onValueChange={(id) => session.set({ analysisModelId: !id || isProviderHeaderValue(id) ? null : id })}
                placeholder={t('strategies:crossDialogue.view.placeholders.selectModel')}
                disabled={listsDisabled}
                aria-label={t('strategies:crossDialogue.view.placeholders.selectModel')}
              />
            )}
            <div className="flex items-center gap-2">
              <Select
                options={modeOptions}
                value={s.analysisMode}
                onValueChange={(mode) => {
                  if (mode !== SYNTHESIS_SEPARATOR_VALUE) session.set({ analysisMode: normalizeSynthesisMode(mode) });
                }}
                disabled={listsDisabled}
                aria-label={t('orchestration:synthesisSectionTitle', "Génération d'analyse")}
              />
              <SynthesisTemperatureInline
                modelId={s.analysisModelId}
                mode={s.analysisMode}
                globalParams={globalSynthesis}
                sessionParams={s.sessionSynthesisParams}
                onSessionParamsChange={(next) => session.set({ sessionSynthesisParams: next })}
                disabled={listsDisabled}
              />
            </div>
            <Button
              variant="launch"
              disabled={generateDisabled}
              title={s.restoring && !compact ? t('errors:sessionRestoringBackend') : undefined}
              onClick={() => void session.analyse()}
              data-testid="trilogue-analyse"
            >
              {s.restoring && !compact ? (
                <>
                  <Icon role="spinner" className="h-4 w-4 animate-spin" />
                  {t('errors:sessionRestoringBackend')}
                </>
              ) : s.analysing || (compact && s.restoring) ? (
                <>
                  <Icon role="spinner" className="h-4 w-4 animate-spin" />
                  {adaptive
                    ? t('strategies:crossTrilogueAdaptive.view.messages.generating')
                    : t('strategies:crossDialogue.view.messages.generatingSynthesis')}
                </>
              ) : (
                <>
                  {adaptive
                    ? t('strategies:crossTrilogueAdaptive.view.messages.generateButton')
                    : t('strategies:crossDialogue.view.messages.generateButton')}
                  <Icon role="arrowRight" className="h-4 w-4" />
                </>
              )}
            </Button>
          </div>
        </div>
      )}
    </Card>
  );
}
