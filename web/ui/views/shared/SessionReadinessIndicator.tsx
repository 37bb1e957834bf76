// Says whether a session can start, and what is missing when it cannot.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';
import {
  hasEnabledLocalModel,
  hasRunnableKeyedModel,
  sessionReadinessState,
  type SessionReadinessState,
} from '@core/debate/readiness';
import { getBackendLogPaths, isDesktopShell } from '@core/native';
import { probeLocalModelServer } from '@core/service/localModelServer';
import { useUiStore } from '@state/frame/useUiStore';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Icon, mergeClassNames } from '@ui/kit';
import { strategyViewStyles } from './strategyViewStyles';

export type ReadinessVariant = 'panel' | 'strategyHeader';

export const READINESS_DOT_FRAMES = ['.', '..', '...', '', '.'] as const;
export const READINESS_DOT_INTERVAL_MS = 400;
// A local model server that was down may have been started since.
const LOCAL_SERVER_ANSWER_TTL_MS = 30_000;

// The last answer of the local model server, shared by every indicator on screen.
let localServerAnswer: { available: boolean; at: number } | null = null;
let localServerProbe: Promise<void> | null = null;
const localServerListeners = new Set<() => void>();

function subscribeLocalServer(listener: () => void): () => void {
  localServerListeners.add(listener);
  return () => localServerListeners.delete(listener);
}

const localServerSnapshot = () => localServerAnswer;

/** Forgets the last answer of the local model server (tests, recovery). */
export function forgetLocalModelServerAnswer(): void {
  localServerAnswer = null;
  localServerProbe = null;
}

function askLocalServer(): void {
  if (localServerProbe) return;
  const probe = probeLocalModelServer().then((available) => {
    if (localServerProbe !== probe) return;
    localServerProbe = null;
    localServerAnswer = { available, at: Date.now() };
    localServerListeners.forEach((listener) => listener());
  });
  localServerProbe = probe;
}

/** Whether the local model server answers, asked only while it decides readiness. */
function useLocalModelServer(needed: boolean, recoveryTick: number): boolean | undefined {
  const answer = useSyncExternalStore(subscribeLocalServer, localServerSnapshot);
  useEffect(() => {
    if (!needed) return;
    if (localServerAnswer && Date.now() - localServerAnswer.at < LOCAL_SERVER_ANSWER_TTL_MS) return;
    askLocalServer();
  }, [needed, recoveryTick]);
  return needed ? answer?.available : undefined;
}

function useReadinessState(): SessionReadinessState {
  const backendAvailable = useUiStore((s) => s.backendAvailable);
  const isStartupComplete = useUiStore((s) => s.isStartupComplete);
  const recoveryTick = useUiStore((s) => s.backendRecoveryTick);
  const isSyncingModels = useSettingsStore((s) => s.isSyncingModels);
  const models = useSettingsStore((s) => s.models);
  const apiKeys = useSettingsStore((s) => s.apiKeys);
  const needsLocalServer =
    backendAvailable === true &&
    isStartupComplete &&
    !isSyncingModels &&
    !hasRunnableKeyedModel(models, apiKeys) &&
    hasEnabledLocalModel(models);
  const localModelServerAvailable = useLocalModelServer(needsLocalServer, recoveryTick);
  return sessionReadinessState({
    backendAvailable,
    isStartupComplete,
    isSyncingModels,
    models,
    apiKeys,
    localModelServerAvailable,
  });
}

/** The service's log folder, asked for while the shell's service is down. */
function useLogFolder(wanted: boolean): string | null {
  const [folder, setFolder] = useState<string | null>(null);
  useEffect(() => {
    if (!wanted) return;
    let current = true;
    void getBackendLogPaths().then((paths) => {
      if (current) setFolder(paths?.logDir ?? null);
    });
    return () => {
      current = false;
    };
  }, [wanted]);
  return wanted ? folder : null;
}

/** Mounted only while busy, so the frames start again at the first one each time. */
function AnimatedDots() {
  const [frame, setFrame] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setFrame((f) => (f + 1) % READINESS_DOT_FRAMES.length), READINESS_DOT_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);
  return (
    <span aria-hidden="true" className="inline-block w-[1.2em] text-left">
      {READINESS_DOT_FRAMES[frame]}
    </span>
  );
}

const busyKeys: Partial<Record<SessionReadinessState, string>> = {
  checkingBackend: 'orchestration:sessionReadiness.checkingBackend',
  preparing: 'orchestration:sessionReadiness.preparingSession',
  syncingModels: 'orchestration:sessionReadiness.syncingModels',
};

export function SessionReadinessIndicator({ variant = 'panel' }: { variant?: ReadinessVariant }) {
  const { t } = useTranslation('orchestration');
  const state = useReadinessState();
  // The shell starts the service itself: when it stays down, a restart of the program helps, not a reload.
  const inShell = isDesktopShell();
  const logFolder = useLogFolder(state === 'backendDown' && inShell);
  const header = variant === 'strategyHeader';
  const iconClass = header ? 'h-3 w-3 shrink-0' : 'h-3.5 w-3.5 shrink-0';
  const rowClass = mergeClassNames(
    'flex items-center gap-1.5',
    header ? 'min-w-0 flex-1 text-[0.625rem] mt-[2px]' : 'text-[0.75rem] mb-1',
  );
  const rowStyle = {
    fontFamily: strategyViewStyles.fontFamily,
    fontWeight: 400,
    color: strategyViewStyles.colors.muted,
    paddingLeft: header ? 0 : strategyViewStyles.indentLeft,
  };
  const clamp = (lines: 1 | 2 | 3) =>
    header ? { 1: 'line-clamp-1', 2: 'line-clamp-2', 3: 'line-clamp-3' }[lines] : undefined;

  if (state === 'ready') {
    const text = t('orchestration:sessionReadiness.ready');
    return (
      <div role="status" aria-label={text} className={rowClass} style={rowStyle} data-readiness={state}>
        <Icon role="checkCircle" className={mergeClassNames(iconClass, 'text-emerald-600')} />
        <span className={mergeClassNames('text-emerald-600', header && 'text-[10px]')}>{text}</span>
      </div>
    );
  }
  if (state === 'backendDown') {
    return (
      <div role="alert" className={rowClass} style={rowStyle} data-readiness={state}>
        <Icon role="serverOff" className={iconClass} style={{ color: strategyViewStyles.colors.primary }} />
        {inShell ? (
          <p className={mergeClassNames('italic font-light', clamp(3))} data-testid="readiness-service-stopped">
            {t('orchestration:sessionReadiness.backendStopped')}
            {logFolder && <> {t('orchestration:sessionReadiness.logFolder', { folder: logFolder })}</>}
          </p>
        ) : (
          <p className={mergeClassNames('italic font-light', clamp(2))}>
            {t('orchestration:sessionReadiness.backendUnavailableBanner')}{' '}
            <button type="button" className="underline" onClick={() => window.location.reload()}>
              {t('orchestration:sessionReadiness.reload')}
            </button>
          </p>
        )}
      </div>
    );
  }
  if (state === 'needModels') {
    return (
      <div role="status" className={rowClass} style={{ ...rowStyle, color: '#b45309' }} data-readiness={state}>
        <Icon role="warningTriangle" className={iconClass} />
        <span className={clamp(2)}>{t('orchestration:sessionReadiness.needModels')}</span>
      </div>
    );
  }
  const text = t(busyKeys[state] ?? 'orchestration:sessionReadiness.preparingSession');
  // The animated dots are the ellipsis: a text that ends with one would show six dots.
  const shown = text.replace(/(?:…|\.{3})$/u, '');
  return (
    <div role="status" aria-busy="true" aria-label={text} className={rowClass} style={rowStyle} data-readiness={state}>
      <Icon
        role="spinner"
        className={mergeClassNames(iconClass, 'animate-spin')}
        style={{ color: strategyViewStyles.colors.primary }}
      />
      <span className={clamp(1)}>
        {shown}
        <AnimatedDots />
      </span>
    </div>
  );
}

export default SessionReadinessIndicator;
