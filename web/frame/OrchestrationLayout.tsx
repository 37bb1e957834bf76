import { Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { StrategyId } from '../service/types';
import { AppHeader } from './AppHeader';
import { LeftSidebarFrame } from './LeftSidebar';
import { OrchestrationBar } from './OrchestrationBar';
import { HistoryPanelSlot } from './panelSlots';
import { RightSidebar } from './RightSidebar';
import { restoreSessionOnService } from './serviceLinks';
import { loadStoredSession } from './sessionLoading';
import { loadSessionUnified, loadSessionUnifiedAsync, viewStoresToReset } from './sessionLinks';
import { hydrateApiKeys } from './settingsLinks';
import { DEFAULT_STRATEGY_ID } from './strategies';
import { strategyLoadingKeys, strategyViews } from './strategyViews';
import { useUiStore } from './useUiStore';

// After a stored session is opened, its own strategy change must not forget it.
const LOAD_GUARD_MS = 1000;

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
      void loadStoredSession(sessionId, { loadSessionUnified, loadSessionUnifiedAsync, restoreSession: restoreSessionOnService }).then(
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
