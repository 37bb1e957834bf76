import { useEffect } from 'react';
import '@i18n';
import { ClosingOverlay } from './ClosingOverlay';
import { ErrorBoundary } from './ErrorBoundary';
import { startHealthPolling } from '@state/frame/healthPolling';
import { OrchestrationLayout } from './OrchestrationLayout';
import { probeLocalBackendOnce } from '@core/service/address';
import { startStartupHousekeeping } from '@state/frame/startupHousekeeping';
import { useAppCloseListener } from './useAppCloseListener';

export function App() {
  useEffect(() => startStartupHousekeeping(), []);
  useEffect(() => startHealthPolling(() => probeLocalBackendOnce()), []);
  useAppCloseListener();
  return (
    <>
      <ErrorBoundary>
        <OrchestrationLayout />
      </ErrorBoundary>
      <ClosingOverlay />
    </>
  );
}
