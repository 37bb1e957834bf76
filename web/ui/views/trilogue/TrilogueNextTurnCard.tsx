// The card under a trilogue's turns: intervention, continue, cancel and analysis.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import {
  debateModes,
  normalizeSynthesisMode,
  synthesisModeIconUrl,
  SYNTHESIS_SEPARATOR_VALUE,
} from '@core/debate/modes';
import { getModelDisplayName } from '@core/models/catalogue';
import { buildGroupedModelOptions, isProviderHeaderValue } from '@core/models/pricing';
import { analysisModelsOffered } from '@core/trilogue/session';
import { describeStoredError } from '@i18n/storedErrors';
import type { TrilogueSession } from '@state/views/session/trilogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Select } from '@ui/kit';
import { ModelPicker } from '@ui/settings/ModelPicker';
import { DebateModeSelector } from '@ui/views/shared/DebateModeSelector';
import {
  AnalysisSection,
  analysisTooltipModes,
  CancelLastTurnButton,
  InterventionBox,
  LaunchButton,
  NextTurnCard,
  NextTurnError,
  synthesisModeOptions,
  useInterventionToggle,
} from '@ui/views/shared/NextTurnPieces';
import { SaveFailureNotice } from '@ui/views/shared/SaveFailureNotice';
import { SynthesisTemperatureInline } from '@ui/views/shared/SynthesisTemperatureInline';
import { useServiceDown } from '@ui/views/shared/useServiceDown';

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
  const form = useStore(session.store, (st) => st.form);
  const activity = useStore(session.store, (st) => st.activity);
  const error = useStore(session.store, (st) => st.error);
  const saveFailure = useStore(session.store, (st) => st.saveFailure);
  const provisional = useStore(session.store, (st) => st.provisional !== null);
  const models = useSettingsStore((st) => st.models);
  const globalSynthesis = useSettingsStore((st) => st.synthesisGenerationParams);
  const actionsRef = useRef<HTMLDivElement>(null);
  const [interventionOpen, toggleIntervention] = useInterventionToggle(actionsRef, () =>
    session.setForm({ intervention: '', focusOnly: false }),
  );
  const restoring = activity === 'restore' || activity === 'load';
  const continuing = activity === 'continue';
  const analysing = activity === 'analysis';
  const deleting = activity === 'cancel';
  const busy = activity !== 'idle';
  const serviceDown = useServiceDown();
  const nameOf = (id: string) => getModelDisplayName(id, models);

  const analysisModels = analysisModelsOffered(models, adaptive);
  const modeOptions = synthesisModeOptions((mode) =>
    adaptive
      ? t(`strategies:crossDialogueAdaptive.view.synthesisModes.${mode}`)
      : t(`strategies:crossDialogue.view.synthesisModes.${mode}`),
  );

  const continueDisabled = serviceDown || busy || provisional || !hasConfiguration || shownCount === 0;
  const cancelDisabled = serviceDown || busy || provisional;
  const listsDisabled = restoring || analysing || provisional;
  const generateDisabled =
    serviceDown || !form.analysisModelId || busy || provisional || !hasConfiguration || shownCount === 0;
  const showAnalysis = adaptive ? shownCount >= 2 : shownCount >= 1;

  return (
    <NextTurnCard
      testId="trilogue-next-turn"
      title={t(`${keys}.labels.nextTurn`)}
      debateMode={
        adaptive && (
          <DebateModeSelector
            value={form.debateMode}
            onValueChange={(mode) => session.setForm({ debateMode: mode })}
            disabled={form.focusOnly}
            label={t('strategies:crossTrilogueAdaptive.view.labels.debateMode')}
            tooltipTitle={t('strategies:crossTrilogueAdaptive.view.divergence.title')}
            tooltipModes={debateModes.map((mode) => ({
              name: t(`strategies:crossTrilogueAdaptive.view.divergence.${mode}.name`),
              description: t(`strategies:crossTrilogueAdaptive.view.divergence.${mode}.description`),
            }))}
          />
        )
      }
    >
      <SaveFailureNotice failure={saveFailure} />
      {error && <NextTurnError testId="trilogue-error">{describeStoredError(error, t)}</NextTurnError>}

      {(!adaptive || shownCount > 0) && (
        <InterventionBox
          testIdPrefix="trilogue"
          label={t(`${keys}.labels.userIntervention`)}
          guidance={adaptive ? t('strategies:crossTrilogueAdaptive.view.messages.guidanceTooltip') : undefined}
          open={interventionOpen}
          onToggle={toggleIntervention}
          toggleLabel={
            interventionOpen
              ? adaptive
                ? t('strategies:crossTrilogueAdaptive.view.messages.generationParams.hide')
                : t('common:actions.hide')
              : adaptive
                ? t('strategies:crossTrilogueAdaptive.view.messages.generationParams.show')
                : t('common:actions.show')
          }
          value={form.intervention}
          onChange={(text) => session.setForm({ intervention: text })}
          placeholder={
            adaptive
              ? t('strategies:crossTrilogueAdaptive.view.messages.interventionPlaceholder')
              : t('strategies:crossTrilogue.view.placeholders.userIntervention')
          }
          focus={
            adaptive
              ? {
                  checked: form.focusOnly,
                  onChange: (on) => session.setForm({ focusOnly: on }),
                  label: t('strategies:crossTrilogueAdaptive.view.messages.focusToggleLabel'),
                  tooltip: t('strategies:crossTrilogueAdaptive.view.messages.focusToggleTooltip'),
                }
              : undefined
          }
        />
      )}

      <div ref={actionsRef} className="flex items-center gap-2">
        {!compact && strategyCount > 1 && (
          <CancelLastTurnButton
            testId="trilogue-cancel-last"
            disabled={cancelDisabled}
            deleting={deleting}
            onCancel={() => void session.cancelLastTurn()}
          />
        )}
        <LaunchButton
          testId="trilogue-continue"
          className="flex-1"
          disabled={continueDisabled}
          restoring={!adaptive && restoring}
          busy={continuing || provisional}
          busyLabel={
            adaptive
              ? t('strategies:crossTrilogueAdaptive.view.messages.turnInProgress')
              : t('strategies:crossDialogue.view.messages.turnInProgress')
          }
          label={t(`${keys}.messages.continueTrilogue`)}
          onClick={() => void session.continueTurn()}
        />
      </div>

      {showAnalysis && (
        <AnalysisSection
          testId="trilogue-analysis-section"
          tooltipTitle={
            adaptive
              ? t('strategies:crossDialogueAdaptive.view.synthesisModesTooltipTitle', "Modes d'analyse")
              : t('strategies:crossDialogue.view.synthesisModesTooltipTitle', "Modes d'analyse")
          }
          modes={analysisTooltipModes.map((mode) => ({
            name: adaptive
              ? t(`strategies:crossDialogueAdaptive.view.synthesisModes.${mode}`)
              : t(`strategies:crossDialogue.view.synthesisModes.${mode}`),
            description: adaptive
              ? t(`strategies:crossDialogueAdaptive.view.messages.synthesisModeTooltips.${mode}`)
              : t(`strategies:crossDialogue.view.synthesisModeTooltips.${mode}`),
            icon: synthesisModeIconUrl(mode),
          }))}
        >
          {/* Three columns only when the card is wide enough for them, whatever the window. */}
          <div className="@container">
            <div className="grid grid-cols-1 items-center gap-2 @lg:grid-cols-3">
              {adaptive && !compact ? (
                <ModelPicker
                  models={analysisModels}
                  value={form.analysisModelId}
                  onValueChange={(id) =>
                    session.setForm({ analysisModelId: !id || isProviderHeaderValue(id) ? null : id })
                  }
                  placeholder={t('strategies:crossDialogue.view.placeholders.selectSummaryModel')}
                  showWebBadge={false}
                  showReasoningBadge
                  includeOllama={false}
                  disabled={listsDisabled}
                />
              ) : (
                <Select
                  options={buildGroupedModelOptions(analysisModels, (id) => nameOf(id))}
                  value={form.analysisModelId ?? undefined}
                  onValueChange={(id) =>
                    session.setForm({ analysisModelId: !id || isProviderHeaderValue(id) ? null : id })
                  }
                  placeholder={t('strategies:crossDialogue.view.placeholders.selectModel')}
                  disabled={listsDisabled}
                  aria-label={t('strategies:crossDialogue.view.placeholders.selectModel')}
                />
              )}
              <div className="flex items-center gap-2">
                <Select
                  options={modeOptions}
                  value={form.analysisMode}
                  onValueChange={(mode) => {
                    if (mode !== SYNTHESIS_SEPARATOR_VALUE)
                      session.setForm({ analysisMode: normalizeSynthesisMode(mode) });
                  }}
                  disabled={listsDisabled}
                  aria-label={t('orchestration:synthesisSectionTitle', "Génération d'analyse")}
                />
                <SynthesisTemperatureInline
                  modelId={form.analysisModelId}
                  mode={form.analysisMode}
                  globalParams={globalSynthesis}
                  sessionParams={form.sessionSynthesisParams}
                  onSessionParamsChange={(next) => session.setForm({ sessionSynthesisParams: next })}
                  disabled={listsDisabled}
                />
              </div>
              <LaunchButton
                testId="trilogue-analyse"
                disabled={generateDisabled}
                restoring={restoring && !compact}
                busy={analysing || (compact && restoring)}
                busyLabel={
                  adaptive
                    ? t('strategies:crossTrilogueAdaptive.view.messages.generating')
                    : t('strategies:crossDialogue.view.messages.generatingSynthesis')
                }
                label={
                  adaptive
                    ? t('strategies:crossTrilogueAdaptive.view.messages.generateButton')
                    : t('strategies:crossDialogue.view.messages.generateButton')
                }
                onClick={() => void session.analyse()}
              />
            </div>
          </div>
        </AnalysisSection>
      )}
    </NextTurnCard>
  );
}
