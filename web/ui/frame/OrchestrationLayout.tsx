import { lazy, Suspense, useCallback, useEffect, useRef, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import type { StrategyId } from '@core/service/types';
import { AppHeader } from './AppHeader';
import { LeftSidebar } from './LeftSidebar';
import { OrchestrationBar } from './OrchestrationBar';
import { currentOpeningTicket, endOpening, isLatestOpening, useSessionOpening } from '@state/frame/sessionOpening';
import { deferredModule } from '@state/frame/deferredStores';
import { useDeferredModule } from './useDeferredModule';
import { resetSessionViewStores } from '@state/views/sessionViewStores';
import type { StrategyViewProps } from '@ui/views/StrategyViewPlaceholder';
import { DEFAULT_STRATEGY_ID } from '@core/strategies';
import { onSettingsTabRequest, type SettingsTab } from './settingsRequest';
import { loadAfterFirstPaint } from '@core/frame/firstPaint';

// After a stored session is opened, its own strategy change must not forget it.
const LOAD_GUARD_MS = 1000;

// Opening a stored session and reading the stored keys load after the first screen, not with it.
const importSessionOpening = loadAfterFirstPaint(() =>
  Promise.all([import('@core/frame/sessionLoading'), import('@state/sessions/sessionLoaders')]),
);
type SessionOpening = Awaited<ReturnType<typeof importSessionOpening>>;
let sessionOpening: SessionOpening | null = null;
const loadSessionOpening = async () => (sessionOpening ??= await importSessionOpening());

// Once loaded, a session opens in the same task as before the split: no extra wait.
function openStoredSession(sessionId: string) {
  const open = ([{ loadStoredSession }, { loadSessionUnified, loadSessionUnifiedAsync }]: SessionOpening) =>
    loadStoredSession(sessionId, { loadSessionUnified, loadSessionUnifiedAsync });
  return sessionOpening ? open(sessionOpening) : loadSessionOpening().then(open);
}

function loadSessionOrLog(sessionId: string) {
  return openStoredSession(sessionId).catch((error: unknown) => {
    console.error('[OrchestrationLayout] Error while loading session', sessionId, error);
    return null;
  });
}

// Drawn only while a session chosen in the history opens, and the history comes after the first paint.
const openingNoticeModule = deferredModule(loadAfterFirstPaint(() => import('./SessionOpeningNotice')));

function SessionOpeningNoticeLater() {
  const opening = useSessionOpening((s) => s.opening);
  const module = useDeferredModule(openingNoticeModule, opening);
  return module ? <module.SessionOpeningNotice /> : null;
}

const hydrateApiKeys = loadAfterFirstPaint(() => import('@state/settings/runKeys').then((m) => m.hydrateApiKeys()));

// The settings panels load when the sidebar is first opened, not with the first screen.
const RightSidebar = lazy(() => import('./RightSidebar').then((m) => ({ default: m.RightSidebar })));

// One entry per strategy, each loaded on demand (after the frame's first paint); a
// strategy's screen replaces its placeholder here in one line.
const placeholder = loadAfterFirstPaint(() => import('@ui/views/StrategyViewPlaceholder'));

const strategyViews: Readonly<Record<StrategyId, ComponentType<StrategyViewProps>>> = {
  cross_dialogue: lazy(loadAfterFirstPaint(() => import('@ui/views/cross/CrossDialogueView'))),
  cross_dialogue_adaptive: lazy(loadAfterFirstPaint(() => import('@ui/views/cross/CrossDialogueAdaptiveView'))),
  alternating_dialogue: lazy(placeholder),
  alternating_dialogue_adaptive: lazy(placeholder),
  cross_trilogue: lazy(loadAfterFirstPaint(() => import('@ui/views/trilogue/CrossTrilogueView'))),
  cross_trilogue_adaptive: lazy(loadAfterFirstPaint(() => import('@ui/views/trilogue/CrossTrilogueAdaptiveView'))),
};

const strategyLoadingKeys: Readonly<Partial<Record<StrategyId, string>>> = {
  cross_trilogue: 'orchestration:loading.crossTrilogue',
  cross_trilogue_adaptive: 'orchestration:loading.crossTrilogueAdaptive',
};

/** Resets the memory-only view stores so that a view shown again starts from its configuration screen. */
export function resetStrategyStores(): void {
  resetSessionViewStores();
}

export function OrchestrationLayout() {
  const { t } = useTranslation('orchestration');
  const [strategyId, setStrategyId] = useState<StrategyId>(DEFAULT_STRATEGY_ID);
  const [loadedSessionId, setLoadedSessionId] = useState<string | null>(null);
  const [selectedSessionId, setSelectedSessionId] = useState<string | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);
  // A tab asked for by a screen (the API keys when no model can run); each request shows it anew.
  const [settingsRequest, setSettingsRequest] = useState<{ tab: SettingsTab; count: number } | null>(null);
  const mainAreaRef = useRef<HTMLElement>(null);
  const loadGuardUntil = useRef(0);
  const shownStrategy = useRef(strategyId);
  const loadedSessionIdRef = useRef(loadedSessionId);
  useEffect(() => {
    loadedSessionIdRef.current = loadedSessionId;
  }, [loadedSessionId]);

  useEffect(() => {
    hydrateApiKeys().catch((error) => console.warn('[OrchestrationLayout] Key hydration failed:', error));
    // Fetched now, so that the first session opened does not wait for its code.
    loadSessionOpening().catch(() => {});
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

  useEffect(
    () =>
      onSettingsTabRequest((tab) => {
        setSettingsRequest((previous) => ({ tab, count: (previous?.count ?? 0) + 1 }));
        setSettingsOpen(true);
      }),
    [],
  );

  const onSelectSession = useCallback((sessionId: string | null) => setSelectedSessionId(sessionId), []);

  const onLoadSession = useCallback(
    (sessionId: string) => {
      // The history asks in the step that found the session: the opening on its way is this one.
      const ticket = currentOpeningTicket();
      setTimeout(() => {
        void loadSessionOrLog(sessionId).then((loaded) => {
          // Another row or a new session was asked for meanwhile: that wins.
          if (!isLatestOpening(ticket)) return;
          if (!loaded) {
            endOpening(sessionId);
            return;
          }
          loadGuardUntil.current = Date.now() + LOAD_GUARD_MS;
          const sameScreen = !loaded.strategyId || loaded.strategyId === shownStrategy.current;
          // The screen already shows it: nothing more will be opened.
          if (sameScreen && loaded.sessionId === loadedSessionIdRef.current) endOpening(loaded.sessionId);
          if (loaded.strategyId) changeStrategy(loaded.strategyId);
          setLoadedSessionId(loaded.sessionId);
          setSelectedSessionId(loaded.sessionId);
        });
      }, 0);
    },
    [changeStrategy],
  );

  // A new session: the history no longer marks the one left.
  const onResetSession = useCallback(() => {
    setLoadedSessionId(null);
    setSelectedSessionId(null);
  }, []);

  const View = strategyViews[strategyId];
  const loadingText = t(strategyLoadingKeys[strategyId] ?? 'orchestration:loading.strategy');

  return (
    <div className="flex h-screen min-h-0 flex-col bg-[#f5f5f3] text-foreground">
      <AppHeader
        strategyId={strategyId}
        onStrategyChange={changeStrategy}
        mainAreaRef={mainAreaRef}
        settingsOpen={settingsOpen}
        onToggleSettings={() => {
          setSettingsRequest(null);
          setSettingsOpen((open) => !open);
        }}
      />
      <OrchestrationBar />
      <div className="flex min-h-0 flex-1">
        <LeftSidebar
          selectedSessionId={selectedSessionId}
          onSelectSession={onSelectSession}
          onLoadSession={onLoadSession}
        />
        <main ref={mainAreaRef} className="relative min-w-0 flex-1 overflow-hidden" data-strategy={strategyId}>
          <SessionOpeningNoticeLater />
          <Suspense
            fallback={
              <div
                role="status"
                className="flex h-full items-center justify-center font-strategy-title text-sm text-[#8c8491]"
              >
                {loadingText}
              </div>
            }
          >
            <View key={strategyId} loadedSessionId={loadedSessionId} onResetSession={onResetSession} />
          </Suspense>
        </main>
        {settingsOpen && (
          <Suspense fallback={null}>
            <RightSidebar
              key={settingsRequest?.count ?? 0}
              initialTab={settingsRequest?.tab}
              onClose={() => setSettingsOpen(false)}
            />
          </Suspense>
        )}
      </div>
    </div>
  );
}
