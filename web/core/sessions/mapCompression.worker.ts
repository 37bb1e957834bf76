// Compresses session-map values away from the page thread, with the same
// compressor and rule as a write on the page, so the stored bytes are the same.
import { compressValue } from './compression';

export interface CompressionJob {
  seq: number;
  text: string;
}

export interface CompressionResult {
  seq: number;
  /** The compressed value, or null when the plain text must be written. */
  compressed: string | null;
}

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<CompressionJob>) => void) | null;
  postMessage(message: CompressionResult): void;
};

scope.onmessage = (event) => {
  const { seq, text } = event.data;
  scope.postMessage({ seq, compressed: compressValue(text) });
};
