// Says at once that the session on screen is not saved, and why.
import { useTranslation } from 'react-i18next';
import type { SaveFailure } from '@core/session/saving';
import { Icon } from '@ui/kit';

export function SaveFailureNotice({ failure }: { failure: SaveFailure | null }) {
  const { t } = useTranslation(['errors']);
  if (!failure) return null;
  return (
    <div
      role="alert"
      className="flex items-start gap-2 rounded-md border border-[#ef4444] bg-[#fef2f2] px-3 py-2 text-sm text-[#991b1b]"
      data-testid="session-not-saved"
      data-reason={failure.reason}
    >
      <Icon role="warningTriangle" className="mt-0.5 h-4 w-4 shrink-0" />
      <span>
        {failure.reason === 'quota'
          ? t('errors:sessionSaving.notSavedQuota')
          : t('errors:sessionSaving.notSaved', { message: failure.message })}
      </span>
    </div>
  );
}
