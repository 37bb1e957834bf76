import { loadAfterFirstPaint } from '@core/frame/firstPaint';

// Stores the frame reads but its first render does not need: they load just
// after its paint, together with the code they carry (model catalogue, key and sync
// helpers, the turns cache), and the frame reads them once they are in.

export interface DeferredModule<T> {
  /** The module, fetched once; a failed fetch may be tried again. */
  load: () => Promise<T>;
  /** The module when it is already in, else null. */
  loaded: () => T | null;
}

export function deferredModule<T>(importModule: () => Promise<T>): DeferredModule<T> {
  let module: T | null = null;
  let loading: Promise<T> | null = null;
  return {
    load: () =>
      (loading ??= importModule().then(
        (loaded) => (module = loaded),
        (error: unknown) => {
          loading = null;
          throw error;
        },
      )),
    loaded: () => module,
  };
}

export const settingsStoreModule = deferredModule(loadAfterFirstPaint(() => import('@state/settings/settingsStore')));
export const orchestrationStoreModule = deferredModule(
  loadAfterFirstPaint(() => import('@state/sessions/useOrchestrationStore')),
);
