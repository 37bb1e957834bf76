// Decodes the values of the sessions' map entries away from the page thread, with the page's own reader.
import { decodeStoredValue } from './compression';
import type { DecodedTexts, DecodeJob } from './entryDecoding';

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<DecodeJob>) => void) | null;
  postMessage(message: DecodedTexts): void;
};

scope.onmessage = (event) => scope.postMessage(event.data.map(decodeStoredValue));
