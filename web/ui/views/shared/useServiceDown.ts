import { useUiStore } from '@state/frame/useUiStore';

/** The local service stopped answering: what needs it (launch, continue, analyses, cancelling a turn) waits. */
export function useServiceDown(): boolean {
  return useUiStore((s) => s.backendAvailable === false);
}
