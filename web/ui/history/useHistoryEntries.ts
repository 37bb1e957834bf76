import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { buildHistoryEntries, type HistoryList } from '@core/history/historyEntries';
import { useMetricsStore } from '@state/sessions/useMetricsStore';
import { useSessionStore } from '@state/sessions/useSessionStore';

// The list and the header ask for the rows of the same stores: they are built once for both.
let built: { stored: unknown; legacy: unknown; label: string; list: HistoryList } | null = null;

function historyList(stored: unknown, legacy: unknown, label: string): HistoryList {
  if (built && built.stored === stored && built.legacy === legacy && built.label === label) return built.list;
  // The rows come from getAllSessions; a change of the store's map is what calls for them again.
  let sessions: unknown[] = [];
  try {
    sessions = useSessionStore.getState().getAllSessions();
  } catch (error) {
    console.error('[SessionHistory] Stored sessions could not be listed:', error);
  }
  const list = buildHistoryEntries(sessions, Array.isArray(legacy) ? legacy : [], label);
  built = { stored, legacy, label, list };
  return list;
}

/**
 * The history's rows: every session the session store lists (its map and the index)
 * and those of earlier versions, merged. The list and the header's count both use
 * it, so the count is always the number of rows.
 */
export function useHistoryEntries(): HistoryList {
  const { t } = useTranslation('orchestration');
  const storedSessions = useSessionStore((s) => s.sessions);
  const legacySessions = useMetricsStore((s) => s.sessions);
  const newSessionLabel = t('orchestration:sessionHistory.labels.newSession');
  return useMemo(
    () => historyList(storedSessions, legacySessions, newSessionLabel),
    [storedSessions, legacySessions, newSessionLabel],
  );
}
