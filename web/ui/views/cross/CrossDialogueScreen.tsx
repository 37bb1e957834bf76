// The screen both cross dialogue strategies share: the configuration face until a
// session exists, then the session face. The variant says which strategy it runs.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import type { CrossVariant } from '@core/debate/crossDialogue';
import { sessionTotals } from '@core/session/metrics';
import { useSessionTopBarSlot } from '@state/frame/sessionTopBar';
import type { StrategyViewProps } from '@ui/views/StrategyViewPlaceholder';
import { CrossConfigurationScreen } from './CrossConfigurationScreen';
import { CrossHeaderActions } from './CrossHeaderActions';
import { CrossSessionScreen } from './CrossSessionScreen';
import { useCrossSession } from './useCrossSession';

export function CrossDialogueScreen({
  variant,
  loadedSessionId,
  onResetSession,
}: StrategyViewProps & { variant: CrossVariant }) {
  const { t } = useTranslation(['strategies']);
  const session = useCrossSession(variant, loadedSessionId);
  const hasConfig = useStore(session.store, (s) => s.config !== null);
  const turnCount = useStore(session.store, (s) => s.turns.length);
  const hasMetrics = useStore(session.store, (s) => sessionTotals(s.turns, s.storedTotals).tokens_total_cumulative > 0);
  const withSession = hasConfig || turnCount > 0;
  const hasTurns = turnCount > 0;

  const slot = useMemo(
    () =>
      withSession
        ? {
            strategyIconUrl: variant.iconUrl,
            strategyTitle: `${variant.keys}.title`,
            strategyDescription: `${variant.keys}.description`,
            hasTurns,
            hasMetrics,
            actionButtons: hasTurns ? (
              <CrossHeaderActions session={session} onResetSession={onResetSession} />
            ) : undefined,
          }
        : null,
    [withSession, hasTurns, hasMetrics, session, onResetSession, variant],
  );
  useSessionTopBarSlot(slot);

  return (
    <div
      data-main-scroll
      className="h-full overflow-auto px-3 pb-10"
      data-testid={`cross-view-${variant.id}`}
      aria-label={t(`${variant.keys}.title`)}
    >
      <div className="mx-auto flex max-w-5xl flex-col gap-4">
        {withSession ? <CrossSessionScreen session={session} /> : <CrossConfigurationScreen session={session} />}
      </div>
    </div>
  );
}
