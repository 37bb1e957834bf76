import { useEffect, useState } from 'react';
import type { DeferredModule } from '@state/frame/deferredStores';

/**
 * The module once it is in (null before), fetched after the first render when not yet.
 * A failed fetch is tried again when `retryOn` changes.
 */
export function useDeferredModule<T>(deferred: DeferredModule<T>, retryOn?: unknown): T | null {
  const [module, setModule] = useState(deferred.loaded);
  useEffect(() => {
    if (module) return;
    let live = true;
    deferred.load().then(
      (loaded) => live && setModule(() => loaded),
      (error: unknown) => console.error('[Frame] A store could not be loaded:', error),
    );
    return () => {
      live = false;
    };
  }, [deferred, module, retryOn]);
  return module;
}
