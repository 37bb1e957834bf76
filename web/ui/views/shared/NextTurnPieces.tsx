// Pieces of the card under a session's turns, shared by the cross dialogue and
// trilogue views: the card itself, its error, the intervention box, the launch
// buttons and the analysis section.
import { useEffect, useRef, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import {
  offeredSynthesisModes,
  synthesisModeIconUrl,
  SYNTHESIS_SEPARATOR_AFTER,
  SYNTHESIS_SEPARATOR_VALUE,
} from '@core/debate/modes';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Button, Card, Icon, Textarea, Tooltip } from '@ui/kit';
import { Switch } from '@ui/views/shared/Switch';
import {
  SynthesisModesTooltipContent,
  type SynthesisModesTooltipContentProps,
} from '@ui/views/shared/SynthesisModesTooltipContent';
import { WebSearchSessionToggleCompact } from '@ui/views/shared/WebSearchSessionToggle';
import { strategyViewStyles } from '@ui/views/shared/strategyViewStyles';

/** The analysis modes the section's tooltip describes. */
export const analysisTooltipModes = [
  'meta',
  'balanced',
  'emergent',
  'disagreements',
  'archaeology',
  'prospective',
] as const;

/** The analysis mode list, its icon before each name and a separator after the last plain mode. */
export function synthesisModeOptions(nameOf: (mode: string) => string) {
  return offeredSynthesisModes.flatMap((mode) => {
    const option = {
      value: mode,
      label: (
        <span className="flex items-center gap-1.5">
          <img src={synthesisModeIconUrl(mode)} alt="" aria-hidden style={{ width: 14, height: 14 }} />
          {nameOf(mode)}
        </span>
      ),
    };
    return mode === SYNTHESIS_SEPARATOR_AFTER
      ? [option, { value: SYNTHESIS_SEPARATOR_VALUE, label: '', isSeparator: true }]
      : [option];
  });
}

/** The card with its heading, the debate mode control when there is one, and web search. */
export function NextTurnCard({
  testId,
  title,
  debateMode,
  hidden = false,
  children,
}: {
  testId: string;
  title: string;
  debateMode?: ReactNode;
  /** Not drawn yet (a session being put on screen draws its turns first). */
  hidden?: boolean;
  children: ReactNode;
}) {
  if (hidden) return null;
  return (
    <Card
      className="flex flex-col gap-3 p-4"
      style={{ backgroundColor: strategyViewStyles.colors.nextTurnBackground }}
      data-testid={testId}
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span style={strategyViewStyles.nextTurnHeading}>{title}</span>
        <div className="flex items-center gap-3">
          {debateMode}
          <WebSearchSessionToggleCompact />
        </div>
      </div>
      {children}
    </Card>
  );
}

export function NextTurnError({ testId, children }: { testId: string; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  // Written under the list, often below the fold: the failure is brought into view.
  useEffect(() => {
    ref.current?.scrollIntoView?.({ behavior: 'smooth', block: 'nearest' });
  }, [children]);
  return (
    <div
      ref={ref}
      role="alert"
      className="rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-700"
      data-testid={testId}
      data-next-turn-error
    >
      {children}
    </div>
  );
}

/**
 * The intervention box's open state, kept across sessions in the settings; closing
 * it calls `onClose`, opening it scrolls the row under `actionsRef` into view.
 */
export function useInterventionToggle(actionsRef: RefObject<HTMLElement | null>, onClose: () => void) {
  const open = useSettingsStore((s) => s.interventionInputOpen);
  const setOpen = useSettingsStore((s) => s.setInterventionInputOpen);
  const toggle = () => {
    const next = !open;
    setOpen(next);
    if (!next) onClose();
    else requestAnimationFrame(() => actionsRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'end' }));
  };
  return [open, toggle] as const;
}

export interface InterventionBoxProps {
  /** prefix of the test ids: `<prefix>-intervention-toggle`, `<prefix>-intervention`, `<prefix>-focus` */
  testIdPrefix: string;
  label: string;
  /** the information icon's text after the label; no icon without it */
  guidance?: string;
  /** tooltips placed as in the session header */
  headerTooltips?: boolean;
  open: boolean;
  onToggle: () => void;
  toggleLabel: string;
  value: string;
  onChange: (text: string) => void;
  placeholder: string;
  /** the switch that makes the next turn answer the intervention only */
  focus?: { checked: boolean; onChange: (on: boolean) => void; label: string; tooltip: string };
}

export function InterventionBox({
  testIdPrefix,
  label,
  guidance,
  headerTooltips = false,
  open,
  onToggle,
  toggleLabel,
  value,
  onChange,
  placeholder,
  focus,
}: InterventionBoxProps) {
  const placement = headerTooltips ? strategyViewStyles.tooltipPreset : {};
  return (
    <div className="flex flex-col gap-2 rounded-md p-3" style={{ backgroundColor: '#f5f6f4' }}>
      <div className="flex items-center justify-between">
        <span className="flex items-center gap-1.5" style={strategyViewStyles.nextTurnLabel}>
          {label}
          {guidance !== undefined && (
            <Tooltip {...placement} content={guidance}>
              <Icon role="information" className="h-3.5 w-3.5" />
            </Tooltip>
          )}
        </span>
        <button
          type="button"
          className="flex items-center gap-1 text-xs"
          onClick={onToggle}
          data-testid={`${testIdPrefix}-intervention-toggle`}
        >
          {toggleLabel}
          <Icon role={open ? 'chevronUp' : 'chevronDown'} className="h-3.5 w-3.5" />
        </button>
      </div>
      {open && (
        <>
          <Textarea
            value={value}
            onChange={(event) => onChange(event.target.value)}
            placeholder={placeholder}
            rows={3}
            data-testid={`${testIdPrefix}-intervention`}
          />
          {focus && (
            <div className="flex items-center gap-2" style={{ opacity: value.trim() ? 1 : 0.85 }}>
              <Tooltip {...placement} content={focus.tooltip}>
                <span style={strategyViewStyles.nextTurnLabel}>{focus.label}</span>
              </Tooltip>
              <Switch
                checked={focus.checked}
                onCheckedChange={focus.onChange}
                aria-label={focus.label}
                data-testid={`${testIdPrefix}-focus`}
              />
            </div>
          )}
        </>
      )}
    </div>
  );
}

export function CancelLastTurnButton({
  testId,
  disabled,
  deleting,
  onCancel,
}: {
  testId: string;
  disabled: boolean;
  deleting: boolean;
  onCancel: () => void;
}) {
  const { t } = useTranslation('common');
  return (
    <Tooltip content={t('common:actions.cancelLastTurnTooltip')}>
      <Button
        variant="outline"
        size="icon"
        disabled={disabled}
        onClick={onCancel}
        aria-label={t('common:actions.cancelLastTurnTooltip')}
        data-testid={testId}
      >
        {deleting ? (
          <Icon role="spinner" className="h-4 w-4 animate-spin" />
        ) : (
          <Icon role="arrowLeft" className="h-4 w-4" />
        )}
      </Button>
    </Tooltip>
  );
}

export interface LaunchButtonProps {
  testId: string;
  className?: string;
  disabled: boolean;
  /** the service restores the session: a spinner and its reason */
  restoring: boolean;
  /** the reason also as the button's title while restoring */
  restoringTitle?: boolean;
  busy: boolean;
  busyLabel: string;
  label: string;
  onClick: () => void;
}

/** A launch button that says when it waits for a restore or for its own work. */
export function LaunchButton({
  testId,
  className,
  disabled,
  restoring,
  restoringTitle = true,
  busy,
  busyLabel,
  label,
  onClick,
}: LaunchButtonProps) {
  const { t } = useTranslation('errors');
  return (
    <Button
      variant="launch"
      className={className}
      disabled={disabled}
      title={restoring && restoringTitle ? t('errors:sessionRestoringBackend') : undefined}
      onClick={onClick}
      data-testid={testId}
    >
      {restoring ? (
        <>
          <Icon role="spinner" className="h-4 w-4 animate-spin" />
          {t('errors:sessionRestoringBackend')}
        </>
      ) : busy ? (
        <>
          <Icon role="spinner" className="h-4 w-4 animate-spin" />
          {busyLabel}
        </>
      ) : (
        <>
          {label}
          <Icon role="arrowRight" className="h-4 w-4" />
        </>
      )}
    </Button>
  );
}

/** The analysis section with its heading and the modes' tooltip; the controls come as children. */
export function AnalysisSection({
  testId,
  tooltipTitle,
  modes,
  headerTooltips = false,
  children,
}: {
  testId: string;
  tooltipTitle: string;
  modes: SynthesisModesTooltipContentProps['modes'];
  headerTooltips?: boolean;
  children: ReactNode;
}) {
  const { t } = useTranslation('orchestration');
  const placement = headerTooltips ? strategyViewStyles.tooltipPreset : {};
  return (
    <div className="flex flex-col gap-2 border-t border-border pt-3" data-testid={testId}>
      <span className="flex items-center gap-1.5" style={strategyViewStyles.nextTurnLabel}>
        {t('orchestration:synthesisSectionTitle', "Génération d'analyse")}
        <Tooltip
          {...placement}
          maxWidth="760px"
          content={<SynthesisModesTooltipContent title={tooltipTitle} modes={modes} />}
        >
          <Icon role="information" className="h-3.5 w-3.5" />
        </Tooltip>
      </span>
      {children}
    </div>
  );
}
