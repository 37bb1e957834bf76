// The face of a cross dialogue screen before a session exists: models, debate mode,
// subject and launch, with the advanced settings and the model list sync.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { chooseCrossSlot, crossSlotsShown, modelSyncSummary, withPairFirst } from '@core/debate/crossDialogue';
import { debateModeLabelKeys, debateModes } from '@core/debate/modes';
import { modelAliasLabel, modelLabelWithAlias } from '@core/debate/modelAliases';
import { getModelDisplayName } from '@core/models/catalogue';
import { describeStoredError } from '@i18n/storedErrors';
import type { CrossSession } from '@state/views/session/crossDialogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Button, Card, Icon, Textarea, Tooltip } from '@ui/kit';
import { ModelPicker } from '@ui/settings/ModelPicker';
import { DebateModeSelector } from '@ui/views/shared/DebateModeSelector';
import { SessionReadinessIndicator } from '@ui/views/shared/SessionReadinessIndicator';
import { SessionStickyHeader } from '@ui/views/shared/SessionStickyHeader';
import { strategyViewStyles } from '@ui/views/shared/strategyViewStyles';
import { useServiceDown } from '@ui/views/shared/useServiceDown';
import { AdvancedSettingsDialog } from './AdvancedSettingsDialog';
import { CrossSessionFacts } from './CrossSessionFacts';
import { SyncResultDialog } from './SyncResultDialog';
import { labelColon } from '@core/localeFormat';

export function CrossConfigurationScreen({ session }: { session: CrossSession }) {
  const serviceDown = useServiceDown();
  const { t, i18n } = useTranslation(['strategies', 'common', 'errors', 'orchestration']);
  const { variant } = session;
  const adaptive = variant.id === 'adaptive';
  const keys = variant.keys;
  const form = useStore(session.store, (s) => s.form);
  const cardOpen = form.configCardOpen;
  const isInitializing = useStore(session.store, (s) => s.activity === 'launch');
  const lastError = useStore(session.store, (s) => s.error);
  const models = useSettingsStore((s) => s.models);
  const isSyncing = useSettingsStore((s) => s.isSyncingModels);
  const setSelectedList = useSettingsStore((s) => s.setSelectedOrchestrationModels);
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [syncText, setSyncText] = useState<string | null>(null);

  const enabled = models.filter((m) => m.enabled);
  const slots = form.selectedModels;
  const letters = ['A', 'B'] as const;
  // A model chosen in slot B while A is empty stays in B.
  const [loneInB, setLoneInB] = useState(false);
  const shownSlots = crossSlotsShown(slots, loneInB);

  const chooseSlot = (position: 0 | 1, modelId: string) => {
    const { shown, selection } = chooseCrossSlot(shownSlots, position, modelId);
    setLoneInB(shown[0] === null && shown[1] !== null);
    session.setForm({ selectedModels: selection });
    // The user's saved third model stays after the pair.
    setSelectedList(withPairFirst(useSettingsStore.getState().selectedOrchestrationModels, selection));
    session.setError(null);
  };

  const resetSlots = () => {
    session.setForm({ selectedModels: [] });
    if (adaptive) session.setDebateMode('balanced');
  };

  const sync = async () => {
    const before = useSettingsStore.getState().models.map((m) => ({ id: m.id, enabled: m.enabled }));
    try {
      await useSettingsStore.getState().syncAvailableModels();
      const text = modelSyncSummary(
        before,
        useSettingsStore.getState().models,
        (kind, count) => t(`strategies:crossDialogue.view.stats.${kind}`, { count }),
        { colon: labelColon(i18n.language) },
      );
      setSyncText(
        text ||
          (adaptive ? t('strategies:crossDialogue.view.validation.noChangeDetected') : 'Aucun changement détecté.'),
      );
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      setSyncText(t('errors:syncFailed', { message }));
    }
  };

  const modeLabel = t(debateModeLabelKeys[form.debateMode], form.debateMode);
  const canLaunch = !serviceDown && !isInitializing && form.subject.trim() !== '' && slots.length >= 2;
  // Only the adaptive screen has debate modes.
  const divergencePrefix = 'strategies:crossDialogueAdaptive.view.divergence';

  return (
    <div className="flex flex-col gap-4" data-testid={`cross-config-${variant.id}`}>
      <SessionStickyHeader
        strategyIconUrl={variant.iconUrl}
        strategyTitle={t(`${keys}.title`)}
        strategyDescription={t(`${keys}.description`)}
        hasTurns={false}
        hasMetrics={false}
        sessionInfoChildren={<CrossSessionFacts session={session} />}
        extraTitleChildren={<SessionReadinessIndicator variant="strategyHeader" />}
      />

      <Card style={{ backgroundColor: strategyViewStyles.colors.nextTurnBackground }} data-testid="cross-config-card">
        <div className="flex items-center justify-between px-4 pt-3">
          <span style={strategyViewStyles.sectionLabel}>{t('common:labels.configurationSession')}</span>
          {cardOpen ? (
            <div className="flex items-center gap-1">
              {slots.length > 0 && (
                <Tooltip content={t('common:actions.reset', 'Réinitialiser')}>
                  <Button
                    variant="ghost"
                    size="icon"
                    onClick={resetSlots}
                    aria-label={t('common:actions.reset', 'Réinitialiser')}
                  >
                    <Icon role="rotate" className="h-4 w-4" />
                  </Button>
                </Tooltip>
              )}
              <Tooltip content={t(`${keys}.tooltips.syncModels`)}>
                <Button
                  variant="ghost"
                  size="icon"
                  disabled={isSyncing}
                  onClick={() => void sync()}
                  aria-label={t(`${keys}.tooltips.syncModels`)}
                  data-testid="cross-sync-models"
                >
                  <Icon role="refresh" className={isSyncing ? 'h-4 w-4 animate-spin' : 'h-4 w-4'} />
                </Button>
              </Tooltip>
              <Tooltip content={t(`${keys}.tooltips.advancedSettings`)}>
                <Button
                  variant="ghost"
                  size="icon"
                  onClick={() => setAdvancedOpen(true)}
                  aria-label={t(`${keys}.tooltips.advancedSettings`)}
                  data-testid="cross-advanced-open"
                >
                  <Icon role="settings" className="h-4 w-4" />
                </Button>
              </Tooltip>
              <Tooltip
                content={
                  adaptive ? t('strategies:crossDialogueAdaptive.view.tooltips.close') : t('common:actions.close')
                }
              >
                <Button
                  variant="ghost"
                  size="icon"
                  onClick={() => session.setForm({ configCardOpen: false })}
                  aria-label={
                    adaptive ? t('strategies:crossDialogueAdaptive.view.tooltips.close') : t('common:actions.close')
                  }
                >
                  <Icon role="chevronUp" className="h-4 w-4" />
                </Button>
              </Tooltip>
            </div>
          ) : (
            <div className="flex items-center gap-2">
              {slots.length > 0 && (
                <span
                  className="rounded-full bg-white px-3 py-0.5 text-xs"
                  style={{ color: strategyViewStyles.colors.primary }}
                >
                  {slots
                    .map((id) => `${modelAliasLabel(id, slots, t)} : ${getModelDisplayName(id, models)}`)
                    .join(' | ')}
                  {adaptive && ` | ${t('strategies:crossDialogue.turnCard.mode')} : ${modeLabel}`}
                </span>
              )}
              <Button
                variant="ghost"
                size="icon"
                onClick={() => session.setForm({ configCardOpen: true })}
                aria-label={t('common:actions.show')}
              >
                <Icon role="chevronDown" className="h-4 w-4" />
              </Button>
            </div>
          )}
        </div>
        {cardOpen && (
          <div className="@container flex flex-col gap-3 p-4">
            <div className="grid grid-cols-1 gap-3 @md:grid-cols-2">
              {letters.map((letter, position) => (
                <label key={letter} className="flex flex-col gap-1" data-testid={`cross-slot-${letter}`}>
                  <span style={strategyViewStyles.label}>
                    {t('strategies:crossDialogue.turnCard.modelAlias', { letter })}
                  </span>
                  <ModelPicker
                    models={enabled}
                    value={shownSlots[position]}
                    onValueChange={(id) => chooseSlot(position as 0 | 1, id)}
                    placeholder={t('common:placeholders.selectModel')}
                    showWebBadge
                    showReasoningBadge
                    showRoleBadge
                    roleLabel={letter}
                    excludedModelIds={shownSlots.filter((id, i): id is string => id !== null && i !== position)}
                    includeOllama={false}
                    titleApiKeyRequired={(provider) => `Clé API ${provider} requise`}
                    getModelLabel={(id) => modelLabelWithAlias(id, slots, false, models, t)}
                  />
                </label>
              ))}
            </div>
            {isSyncing ? (
              <p className="text-xs text-muted-foreground">{t('orchestration:sessionReadiness.modelListSyncLine')}</p>
            ) : (
              slots.length === 1 && (
                <p className="text-xs text-muted-foreground" data-testid="cross-select-second">
                  {t(`${keys}.messages.selectSecondModel`)}
                </p>
              )
            )}
            {adaptive && (
              <DebateModeSelector
                value={form.debateMode}
                onValueChange={(mode) => session.setDebateMode(mode)}
                label={t(`${keys}.labels.debateMode`)}
                tooltipTitle={t(`${divergencePrefix}.title`)}
                tooltipModes={debateModes.map((mode) => ({
                  name: t(`${divergencePrefix}.${mode}.name`),
                  description: t(`${divergencePrefix}.${mode}.description`),
                }))}
              />
            )}
          </div>
        )}
      </Card>

      <Card className="flex flex-col gap-3 p-4" data-testid="cross-subject-card">
        <label className="flex flex-col gap-2">
          <span style={strategyViewStyles.label}>{t('strategies:crossDialogue.view.labels.subject')}</span>
          <Textarea
            value={form.subject}
            disabled={isInitializing}
            placeholder={t('strategies:crossDialogue.view.placeholders.initialPrompt')}
            onChange={(event) => session.setForm({ subject: event.target.value })}
            rows={4}
            data-testid="cross-subject"
          />
        </label>
        <Button variant="launch" disabled={!canLaunch} onClick={() => void session.launch()} data-testid="cross-launch">
          {isInitializing ? (
            <>
              <Icon role="spinner" className="h-4 w-4 animate-spin" />
              {t('strategies:crossDialogue.view.messages.turnInProgress')}
            </>
          ) : (
            <>
              {t('strategies:crossDialogue.view.messages.launchDialogue')}
              <Icon role="arrowRight" className="h-4 w-4" />
            </>
          )}
        </Button>
        {lastError && (
          <div
            role="alert"
            className="rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-700"
            data-testid="cross-error"
          >
            {describeStoredError(lastError, t)}
          </div>
        )}
      </Card>

      {advancedOpen && <AdvancedSettingsDialog session={session} onClose={() => setAdvancedOpen(false)} />}
      {syncText !== null && <SyncResultDialog session={session} text={syncText} onClose={() => setSyncText(null)} />}
    </div>
  );
}
