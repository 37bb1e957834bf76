import { useTranslation } from 'react-i18next';
import { Icon } from '@ui/kit/icons';
import { useUiStore } from '@state/frame/useUiStore';

export function ClosingOverlay() {
  const isClosing = useUiStore((s) => s.isClosing);
  const { t } = useTranslation('common');
  if (!isClosing) return null;
  return (
    <div
      role="alertdialog"
      aria-busy="true"
      aria-live="assertive"
      className="fixed inset-0 z-[1000] flex flex-col items-center justify-center gap-3 bg-[#f5f6f4]/90 backdrop-blur-sm"
    >
      <Icon role="spinner" className="h-8 w-8 animate-spin text-[#291934]" />
      <p className="font-strategy-title text-base text-[#291934]">{t('common:app.closing', 'Closing…')}</p>
    </div>
  );
}
