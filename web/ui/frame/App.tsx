import { useEffect } from 'react';
import '@i18n';
import { deferredModule } from '@state/frame/deferredStores';
import { useQuestionStore } from '@state/frame/questions';
import { ClosingOverlay } from './ClosingOverlay';
import { ErrorBoundary } from './ErrorBoundary';
import { OrchestrationLayout } from './OrchestrationLayout';
import { useAppCloseListener } from './useAppCloseListener';
import { useDeferredModule } from './useDeferredModule';
import { loadAfterFirstPaint } from '@core/frame/firstPaint';

// Drawn only while a question is pending: fetched after the first paint, so it is in before one is asked.
const questionDialogModule = deferredModule(loadAfterFirstPaint(() => import('./QuestionDialog')));
// Nothing is exported before the first screen is up, so what says where a file went can follow it.
const fileNoticeModule = deferredModule(loadAfterFirstPaint(() => import('./FileNotice')));

function FileNoticeLater() {
  const module = useDeferredModule(fileNoticeModule);
  return module ? <module.FileNotice /> : null;
}

function PendingQuestion() {
  const pending = useQuestionStore((s) => s.pending);
  const module = useDeferredModule(questionDialogModule, pending);
  return module ? <module.QuestionDialog /> : null;
}

// Its steps run after the first render anyway, so their code is not in the first script.
function startHousekeepingLater(): () => void {
  let stop: (() => void) | null = null;
  let cancelled = false;
  loadAfterFirstPaint(() => import('@state/frame/startupHousekeeping'))()
    .then(({ startStartupHousekeeping }) => {
      if (!cancelled) stop = startStartupHousekeeping();
    })
    .catch((error: unknown) => console.error('[App] Start-up housekeeping not loaded:', error));
  return () => {
    cancelled = true;
    stop?.();
  };
}

// The service is probed from the first painted frame on: its client is not in the first script.
function startHealthPollingLater(): () => void {
  let stop: (() => void) | null = null;
  let cancelled = false;
  loadAfterFirstPaint(() => import('@state/frame/healthPolling'))()
    .then(({ probeService, startHealthPolling }) => {
      if (!cancelled) stop = startHealthPolling(probeService);
    })
    .catch((error: unknown) => console.error('[App] Health polling not loaded:', error));
  return () => {
    cancelled = true;
    stop?.();
  };
}

export function App() {
  useEffect(() => startHousekeepingLater(), []);
  useEffect(() => startHealthPollingLater(), []);
  useAppCloseListener();
  return (
    <>
      <ErrorBoundary>
        <OrchestrationLayout />
      </ErrorBoundary>
      <FileNoticeLater />
      <PendingQuestion />
      <ClosingOverlay />
    </>
  );
}
