// Parses long texts away from the page's thread.
import { markdownPieces } from './render';

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<{ id: number; text: string }>) => void) | null;
  postMessage(message: { id: number; pieces?: string[]; error?: string }): void;
};

scope.onmessage = ({ data }) => {
  try {
    scope.postMessage({ id: data.id, pieces: markdownPieces(data.text) });
  } catch (error) {
    scope.postMessage({ id: data.id, error: error instanceof Error ? error.message : String(error) });
  }
};
