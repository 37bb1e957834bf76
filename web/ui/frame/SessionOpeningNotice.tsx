// Says over the screen that a session chosen in the history is being opened.
import { useTranslation } from 'react-i18next';
import { useSessionOpening } from '@state/frame/sessionOpening';
import { Icon } from '@ui/kit/icons';

export function SessionOpeningNotice() {
  const { t } = useTranslation('orchestration');
  const opening = useSessionOpening((s) => s.opening);
  if (!opening) return null;
  return (
    <div className="pointer-events-none absolute inset-x-0 top-3 z-40 flex justify-center">
      <div
        role="status"
        className="flex items-center gap-2 rounded-full border border-[#c9c2cc] bg-white px-4 py-1.5 font-strategy-title text-sm text-[#291934] shadow-md"
        data-testid="session-opening"
      >
        <Icon role="spinner" className="h-4 w-4 animate-spin text-[#50475e]" />
        {t('orchestration:sessionHistory.labels.opening')}
      </div>
    </div>
  );
}
