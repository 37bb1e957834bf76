import { lazy, Suspense, useCallback, useEffect, useRef, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import type { StrategyId } from '@core/service/types';
import { AppHeader } from './AppHeader';
import { HistoryPanelSlot, LeftSidebarFrame } from './LeftSidebar';
import { OrchestrationBar } from './OrchestrationBar';
import { RightSidebar } from './RightSidebar';
import { restoreSession } from '@core/service/sessions';
import { loadStoredSession } from '@core/frame/sessionLoading';
import { loadSessionUnified, loadSessionUnifiedAsync } from '@state/sessions/sessionLoaders';
import { hydrateApiKeys } from '@state/settings/runKeys';
import { useAlternatingDialogueAdaptiveStore, useAlternatingDialogueStore } from '@state/views/alternatingStores';
import { useCrossDialogueAdaptiveStore, useCrossDialogueStore } from '@state/views/crossDialogueStores';
import type { StrategyViewProps } from '@ui/views/StrategyViewPlaceholder';
import { DEFAULT_STRATEGY_ID } from '@core/strategies';
import { useUiStore } from '@state/frame/useUiStore';

// After a stored session is opened, its own strategy change must not forget it.
const LOAD_GUARD_MS = 1000;

// One entry per strategy, each loaded on demand; a strategy's screen replaces
// its placeholder here in one line.
const placeholder = () => import('@ui/views/StrategyViewPlaceholder');

const strategyViews: Readonly<Record<StrategyId, ComponentType<StrategyViewProps>>> = {
  cross_dialogue: lazy(placeholder),
  cross_dialogue_adaptive: lazy(placeholder),
  alternating_dialogue: lazy(placeholder),
  alternating_dialogue_adaptive: lazy(placeholder),
  cross_trilogue: lazy(placeholder),
  cross_trilogue_adaptive: lazy(placeholder),
};

const strategyLoadingKeys: Readonly<Partial<Record<StrategyId, string>>> = {
  cross_trilogue: 'orchestration:loading.crossTrilogue',
  cross_trilogue_adaptive: 'orchestration:loading.crossTrilogueAdaptive',
};

/** The four memory-only view stores, reset on a strategy change. */
const viewStoresToReset: ReadonlyArray<{ getState: () => { reset: () => void } }> = [
  useCrossDialogueStore,
  useCrossDialogueAdaptiveStore,
  useAlternatingDialogueStore,
  useAlternatingDialogueAdaptiveStore,
];

/** Resets the memory-only view stores so that a view shown again starts from its configuration screen. */
export function resetStrategyStores(): void {
  for (const store of viewStoresToReset) {
    try {
      store.getState().reset();
    } catch (error) {
      console.warn('[OrchestrationLayout] Could not reset a view store:', error);
    }
  }
}

export function OrchestrationLayout() {
  const { t } = useTranslation('orchestration');
  const [strategyId, setStrategyId] = useState<StrategyId>(DEFAULT_STRATEGY_ID);
  const [loadedSessionId, setLoadedSessionId] = useState<string | null>(null);
  const [selectedSessionId, setSelectedSessionId] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const leftSidebarOpen = useUiStore((s) => s.leftSidebarOpen);
  const mainAreaRef = useRef<HTMLElement>(null);
  const loadGuardUntil = useRef(0);
  const shownStrategy = useRef(strategyId);

  useEffect(() => {
    hydrateApiKeys().catch((error) => console.warn('[OrchestrationLayout] Key hydration failed:', error));
  }, []);

  // Resets before the next view renders: an effect here would run after the
  // new view's own mount effects and undo what they set up.
  const changeStrategy = useCallback((next: StrategyId) => {
    if (shownStrategy.current === next) return;
    shownStrategy.current = next;
    resetStrategyStores();
    if (Date.now() >= loadGuardUntil.current) setLoadedSessionId(null);
    setStrategyId(next);
  }, []);

  const onSelectSession = useCallback((sessionId: string | null) => setSelectedSessionId(sessionId), []);

  const onLoadSession = useCallback((sessionId: string) => {
    setTimeout(() => {
      void loadStoredSession(sessionId, { loadSessionUnified, loadSessionUnifiedAsync, restoreSession }).then(
        (loaded) => {
          if (!loaded) return;
          loadGuardUntil.current = Date.now() + LOAD_GUARD_MS;
          if (loaded.strategyId) changeStrategy(loaded.strategyId);
          setLoadedSessionId(loaded.sessionId);
          setSelectedSessionId(loaded.sessionId);
        },
      );
    }, 0);
  }, [changeStrategy]);

  const onResetSession = useCallback(() => setLoadedSessionId(null), []);

  const View = strategyViews[strategyId];
  const loadingText = t(strategyLoadingKeys[strategyId] ?? 'orchestration:loading.strategy');

  return (
    <div className="flex h-screen min-h-0 flex-col bg-[#f5f5f3] text-foreground">
      <AppHeader
        strategyId={strategyId}
        onStrategyChange={changeStrategy}
        mainAreaRef={mainAreaRef}
        settingsOpen={settingsOpen}
        onToggleSettings={() => setSettingsOpen((open) => !open)}
      />
      <OrchestrationBar />
      <div className="flex min-h-0 flex-1">
        <LeftSidebarFrame>
          {leftSidebarOpen && (
            <HistoryPanelSlot selectedSessionId={selectedSessionId} onSelectSession={onSelectSession} onLoadSession={onLoadSession} />
          )}
        </LeftSidebarFrame>
        <main ref={mainAreaRef} className="min-w-0 flex-1 overflow-hidden" data-strategy={strategyId}>
          <Suspense
            fallback={
              <div role="status" className="flex h-full items-center justify-center font-strategy-title text-sm text-[#8c8491]">
                {loadingText}
              </div>
            }
          >
            <View key={strategyId} loadedSessionId={loadedSessionId} onResetSession={onResetSession} />
          </Suspense>
        </main>
        {settingsOpen && <RightSidebar onClose={() => setSettingsOpen(false)} />}
      </div>
    </div>
  );
}
