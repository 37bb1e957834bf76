import { useEffect } from 'react';
import '@i18n';
import { ClosingOverlay } from './ClosingOverlay';
import { ErrorBoundary } from './ErrorBoundary';
import { FileNotice } from './FileNotice';
import { OrchestrationLayout } from './OrchestrationLayout';
import { QuestionDialog } from './QuestionDialog';
import { useAppCloseListener } from './useAppCloseListener';
import { loadAfterFirstPaint } from '@core/frame/firstPaint';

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
      <FileNotice />
      <QuestionDialog />
      <ClosingOverlay />
    </>
  );
}
