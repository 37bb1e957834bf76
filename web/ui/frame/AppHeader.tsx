import type { RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import type { StrategyId } from '@core/service/types';
import { useSessionTopBarStore } from '@state/frame/sessionTopBar';
import { settingsStoreModule } from '@state/frame/deferredStores';
import { StrategyPicker } from './StrategyPicker';
import { useDeferredModule } from './useDeferredModule';
import { StrategyTooltipContent } from './StrategyTooltipContent';
import { Button } from '@ui/kit/Button';
import { Icon } from '@ui/kit/icons';
import { Tooltip } from '@ui/kit/Tooltip';

export interface AppHeaderProps {
  strategyId: StrategyId;
  onStrategyChange: (strategyId: StrategyId) => void;
  mainAreaRef: RefObject<HTMLElement | null>;
  settingsOpen: boolean;
  onToggleSettings: () => void;
}

function scrollMain(mainAreaRef: RefObject<HTMLElement | null>, where: 'top' | 'bottom') {
  const target = mainAreaRef.current?.querySelector<HTMLElement>('[data-main-scroll]');
  if (!target) return;
  target.scrollTo({ top: where === 'top' ? 0 : target.scrollHeight, behavior: 'smooth' });
}

type SettingsStoreModule = typeof import('@state/settings/settingsStore');

function SessionInfoToggle({ settings }: { settings: SettingsStoreModule }) {
  const { t } = useTranslation('common');
  const { useSettingsStore } = settings;
  const infoOpen = useSettingsStore((s) => s.sessionInfoLineOpen);
  const setInfoOpen = useSettingsStore((s) => s.setSessionInfoLineOpen);
  return (
    <Tooltip
      variant="header"
      side="bottom"
      compact
      content={t(infoOpen ? 'common:actions.hideSessionInfo' : 'common:actions.showSessionInfo')}
    >
      <Button
        variant="ghost"
        size="sm"
        aria-expanded={infoOpen}
        aria-controls="session-info-line"
        className="font-strategy-title text-xs font-semibold text-[#291934]"
        onClick={() => setInfoOpen(!infoOpen)}
      >
        {t('common:labels.session')}
        <Icon role={infoOpen ? 'chevronUp' : 'chevronDown'} className="h-3.5 w-3.5" />
      </Button>
    </Tooltip>
  );
}

export function AppHeader({
  strategyId,
  onStrategyChange,
  mainAreaRef,
  settingsOpen,
  onToggleSettings,
}: AppHeaderProps) {
  const { t } = useTranslation(['common', 'strategies']);
  const slot = useSessionTopBarStore((s) => s.slot);
  // The toggle shows only with a session on screen, whose view has loaded the settings store by then.
  const settings = useDeferredModule(settingsStoreModule);
  const showInfoToggle = Boolean(slot?.hasTurns && slot.hasMetrics);

  return (
    <header className="flex h-14 shrink-0 items-center gap-4 border-b border-border bg-white px-4">
      <div className="flex shrink-0 items-center gap-3">
        <img src="/logo-quillastro.svg" alt="Quillastro" className="h-7 w-7" />
        <StrategyPicker value={strategyId} onChange={onStrategyChange} />
      </div>

      <div className="flex min-w-0 flex-1 items-center justify-center gap-2" data-testid="session-top-bar">
        {slot && (
          <>
            <img src={slot.strategyIconUrl} alt="" className="h-[1.1rem] w-[1.1rem] shrink-0" />
            <span className="truncate font-strategy-title text-sm text-[#291934]">{t(slot.strategyTitle)}</span>
            <Tooltip
              variant="header"
              side="bottom"
              compact
              content={
                <StrategyTooltipContent
                  icon={slot.strategyIconUrl}
                  name={t(slot.strategyTitle)}
                  description={t(slot.strategyDescription)}
                />
              }
            >
              <span className="icon-unified inline-flex h-5 w-5 cursor-help items-center justify-center" tabIndex={0}>
                <Icon role="information" className="h-4 w-4" />
              </span>
            </Tooltip>
            {slot.actionButtons && <div className="ml-2 flex items-center gap-2.5">{slot.actionButtons}</div>}
          </>
        )}
      </div>

      <div className="flex shrink-0 items-center gap-1">
        {showInfoToggle && settings && <SessionInfoToggle settings={settings} />}
        <Tooltip variant="header" side="bottom" compact content={t('common:actions.scrollToTop')}>
          <Button
            variant="ghost"
            size="icon"
            aria-label={t('common:actions.scrollToTop')}
            onClick={() => scrollMain(mainAreaRef, 'top')}
          >
            <Icon role="chevronUp" className="h-4 w-4" />
          </Button>
        </Tooltip>
        <Tooltip variant="header" side="bottom" compact content={t('common:actions.scrollToBottom')}>
          <Button
            variant="ghost"
            size="icon"
            aria-label={t('common:actions.scrollToBottom')}
            onClick={() => scrollMain(mainAreaRef, 'bottom')}
          >
            <Icon role="chevronDown" className="h-4 w-4" />
          </Button>
        </Tooltip>
        <Tooltip variant="header" side="bottom" compact content={t('common:actions.openSettings')}>
          <Button
            variant="ghost"
            size="icon"
            aria-label={t('common:actions.openSettings')}
            aria-pressed={settingsOpen}
            data-testid="settings-toggle"
            onClick={onToggleSettings}
          >
            <Icon role="settings" className="h-4 w-4" />
          </Button>
        </Tooltip>
      </div>
    </header>
  );
}
