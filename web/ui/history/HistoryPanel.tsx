import { useUiStore } from '@state/frame/useUiStore';
import { SessionHistory, type SessionHistoryProps } from './SessionHistory';
import { StorageCard } from './StorageCard';

export { HistoryHeader } from './HistoryHeader';

/** The open panel's contents: loaded apart from the first script, as the first screen does not need them. */
export default function HistoryPanel(props: SessionHistoryProps) {
  const usage = useUiStore((s) => s.storageUsage);
  return (
    <>
      <div className="min-h-0 flex-1">
        <SessionHistory {...props} />
      </div>
      {usage && <StorageCard usage={usage} />}
    </>
  );
}
