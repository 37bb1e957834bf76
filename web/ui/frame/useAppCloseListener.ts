import { useEffect } from 'react';
import { isDesktopShell, listenNativeEvent, type UnlistenFn } from '@core/native';
import { useUiStore } from '@state/frame/useUiStore';

export const APP_CLOSE_EVENT = 'app-close-requested';

/** Covers the page as soon as the core announces that the program is closing. */
export function useAppCloseListener(): void {
  useEffect(() => {
    if (!isDesktopShell()) return;
    let disposed = false;
    let unlisten: UnlistenFn | undefined;
    listenNativeEvent(APP_CLOSE_EVENT, () => {
      if (!useUiStore.getState().isClosing) useUiStore.getState().setClosing(true);
    })
      .then((stop) => {
        if (disposed) stop();
        else unlisten = stop;
      })
      .catch((error) => console.warn('[useAppCloseListener] Could not listen for the close request:', error));
    return () => {
      disposed = true;
      unlisten?.();
    };
  }, []);
}
