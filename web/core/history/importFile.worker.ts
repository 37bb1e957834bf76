// Reads, checks and prepares an imported file away from the page thread, and
// encodes the restore that tells the service about it: a file may hold tens of
// megabytes of answers, and parsing, copying and serializing them would hold
// the page for as long.
import { readImportBytes, type ImportJob, type ImportReply } from './importRead';

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<ImportJob>) => void) | null;
  postMessage(message: ImportReply, transfer?: Transferable[]): void;
};

scope.onmessage = ({ data: { bytes, id, now } }) => {
  try {
    const read = readImportBytes(bytes, id, new Date(now));
    // The body's bytes are handed over, not copied.
    scope.postMessage(read, read.restoreBody ? [read.restoreBody.buffer] : []);
  } catch (error) {
    const { name, message } = error instanceof Error ? error : { name: 'Error', message: String(error) };
    scope.postMessage({ error: { name, message } });
  }
};
