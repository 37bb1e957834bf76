// Parses texts away from the page's thread, a part at a time (see chunks.ts).
import { parsePart, type ParsedPart } from './chunks';

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<{ id: number; text: string; lead: string }>) => void) | null;
  postMessage(message: { id: number; part?: ParsedPart; error?: string }): void;
};

scope.onmessage = ({ data }) => {
  try {
    scope.postMessage({ id: data.id, part: parsePart(data.text, data.lead) });
  } catch (error) {
    scope.postMessage({ id: data.id, error: error instanceof Error ? error.message : String(error) });
  }
};
