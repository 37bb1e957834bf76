import { useEffect, useRef } from 'react';
import { hydrateApiKeys } from './runKeys';

/** Loads the stored provider keys once per mounted layout. */
export function ApiKeyHydration(): null {
  const done = useRef(false);
  useEffect(() => {
    if (done.current) return;
    done.current = true;
    void hydrateApiKeys();
  }, []);
  return null;
}
