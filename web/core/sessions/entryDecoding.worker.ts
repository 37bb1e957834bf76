// Decodes the values of the sessions' map entries away from the page thread, with the page's own reader.
import { decodeStoredValue } from './compression';
import type { DecodedBatch, DecodeJob } from './entryDecoding';

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<DecodeJob>) => void) | null;
  postMessage(message: DecodedBatch): void;
};

scope.onmessage = (event) => {
  const { raws, batch } = event.data;
  for (let from = 0; from < raws.length; from += batch)
    scope.postMessage({ from, texts: raws.slice(from, from + batch).map(decodeStoredValue) });
};
