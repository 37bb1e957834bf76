// What the user is told about a file the page offered: in the desktop shell,
// where the shell saved it (or why it could not); in a browser, that the
// browser has it.

/** Page event sent when a file is offered for download; its detail is {fileName}. */
export const FILE_OFFERED_EVENT = 'quillastro:file-offered';
/** The shell's event once a download has ended. */
export const DOWNLOAD_RESULT_EVENT = 'download://result';

export type SavedFileNotice =
  | { kind: 'saved'; fileName: string; path: string; folder: string }
  | { kind: 'failed'; fileName: string; error: string }
  | { kind: 'offered'; fileName: string };

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The shell's download result as a notice; null for a cancelled save or an unreadable payload. */
export function readDownloadResult(payload: unknown): SavedFileNotice | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const p = payload as Record<string, unknown>;
  const fileName = text(p.fileName);
  if (p.status === 'finished' && text(p.path)) {
    return { kind: 'saved', fileName, path: text(p.path), folder: text(p.folder) };
  }
  if (p.status === 'failed') return { kind: 'failed', fileName, error: text(p.error) };
  return null;
}

export function announceOfferedFile(fileName: string): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(FILE_OFFERED_EVENT, { detail: { fileName } }));
}
