// An imported file read in a worker; on the page thread only where no worker can run.
import { readImportBytes, type ImportJob, type ImportReply, type ReadImport } from './importRead';
import { ImportRefusal } from './importSnapshot';

/** The error a worker reported, as the kind the caller tells apart (a refusal, a file that is not JSON). */
function errorOf({ name, message }: { name: string; message: string }): Error {
  if (name === 'ImportRefusal') return new ImportRefusal(message);
  if (name === 'SyntaxError') return new SyntaxError(message);
  return new Error(message);
}

const onPageThread = (bytes: ArrayBuffer, id: string, now: Date) =>
  Promise.resolve().then(() => readImportBytes(bytes, id, now));

/** Parses and checks a file's bytes, builds the session it becomes under `id` and encodes its restore. */
export function readImportFile(bytes: ArrayBuffer, id: string, now: Date): Promise<ReadImport> {
  if (typeof Worker === 'undefined') return onPageThread(bytes, id, now);
  let worker: Worker;
  try {
    worker = new Worker(new URL('./importFile.worker.ts', import.meta.url), { type: 'module' });
  } catch (error) {
    console.warn('[SessionImport] No import worker; reading the file on the page thread:', error);
    return onPageThread(bytes, id, now);
  }
  return new Promise<ReadImport>((resolve, reject) => {
    worker.onmessage = ({ data }: MessageEvent<ImportReply>) => {
      worker.terminate();
      if ('prepared' in data) resolve(data);
      else reject(errorOf(data.error));
    };
    // A worker that could not run leaves the work to the page thread: the bytes
    // were copied to it, not handed over, so they are still here.
    const fallBack = (why: unknown) => {
      worker.terminate();
      console.warn('[SessionImport] Import worker failed; reading the file on the page thread:', why);
      onPageThread(bytes, id, now).then(resolve, reject);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      fallBack(event.message);
    };
    worker.onmessageerror = () => fallBack('unreadable reply');
    const job: ImportJob = { bytes, id, now: now.getTime() };
    worker.postMessage(job);
  });
}
