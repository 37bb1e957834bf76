import { useTranslation } from 'react-i18next';

export interface StrategyViewProps {
  /** The stored session chosen in the history, or null for a fresh session. */
  loadedSessionId: string | null;
  /** Forgets the loaded session; the view then receives null. */
  onResetSession: () => void;
}

/** Stands where a strategy's screen goes until that screen exists. */
export default function StrategyViewPlaceholder(_props: StrategyViewProps) {
  const { t } = useTranslation('orchestration');
  return (
    <div data-main-scroll className="h-full overflow-auto px-6 py-10">
      <p
        className="mx-auto max-w-xl text-center font-strategy-title text-sm text-muted-foreground"
        data-testid="strategy-view-placeholder"
      >
        {t('orchestration:frame.viewUnavailable')}
      </p>
    </div>
  );
}
