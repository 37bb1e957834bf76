// Says where an exported file went: the path the desktop shell saved it to,
// or, in a browser, that the browser has it.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktopShell, listenNativeEvent, type UnlistenFn } from '@core/native';
import { DOWNLOAD_RESULT_EVENT, FILE_OFFERED_EVENT, readDownloadResult, type SavedFileNotice } from '@core/savedFiles';
import { Icon } from '@ui/kit/icons';

const NOTICE_MS = 12_000;

function useSavedFileNotices(): [SavedFileNotice | null, () => void] {
  const [notice, setNotice] = useState<SavedFileNotice | null>(null);
  useEffect(() => {
    if (isDesktopShell()) {
      // The shell asks where to save and says where the file went.
      let stop: UnlistenFn | null = null;
      let ended = false;
      listenNativeEvent(DOWNLOAD_RESULT_EVENT, (payload) => {
        const next = readDownloadResult(payload);
        if (next) setNotice(next);
      })
        .then((unlisten) => (ended ? unlisten() : (stop = unlisten)))
        .catch((error: unknown) => console.warn('[FileNotice] Download results unavailable:', error));
      return () => {
        ended = true;
        stop?.();
      };
    }
    const onOffered = (event: Event) => {
      const fileName = (event as CustomEvent<{ fileName?: unknown }>).detail?.fileName;
      if (typeof fileName === 'string') setNotice({ kind: 'offered', fileName });
    };
    window.addEventListener(FILE_OFFERED_EVENT, onOffered);
    return () => window.removeEventListener(FILE_OFFERED_EVENT, onOffered);
  }, []);
  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);
  return [notice, () => setNotice(null)];
}

export function FileNotice() {
  const { t } = useTranslation('common');
  const [notice, dismiss] = useSavedFileNotices();
  if (!notice) return null;
  const text =
    notice.kind === 'saved'
      ? t('common:fileNotice.saved', { fileName: notice.fileName, folder: notice.folder })
      : notice.kind === 'failed'
        ? t('common:fileNotice.failed', { fileName: notice.fileName, error: notice.error })
        : t('common:fileNotice.offered', { fileName: notice.fileName });
  return (
    <div
      role={notice.kind === 'failed' ? 'alert' : 'status'}
      data-testid="file-notice"
      data-kind={notice.kind}
      data-path={notice.kind === 'saved' ? notice.path : undefined}
      className="fixed bottom-4 right-4 z-[60] flex max-w-[min(32rem,90vw)] items-start gap-2 rounded-md border border-[#c9c2cc] bg-[#f5f5f3] px-3 py-2 text-xs text-[#291934] shadow-md"
    >
      <Icon role={notice.kind === 'failed' ? 'warningTriangle' : 'file'} className="mt-0.5 h-4 w-4 shrink-0" />
      <span className="min-w-0 break-all">{text}</span>
      <button
        type="button"
        className="shrink-0 rounded p-0.5 hover:bg-[#e0dee1]"
        aria-label={t('common:actions.close')}
        onClick={dismiss}
      >
        <Icon role="close" className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}
