// Offers a file to the user through a blob address and a hidden link; the
// desktop shell saves what the page offers this way.
import { announceOfferedFile } from '@core/savedFiles';

// WebKit may still be reading the blob after the click returns; releasing the
// address at once can cancel the download there.
const RELEASE_DELAY_MS = 40_000;

export function offerDownload(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
    announceOfferedFile(fileName);
  } finally {
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), RELEASE_DELAY_MS);
  }
}

export function downloadMarkdown(text: string, fileName: string): void {
  offerDownload(new Blob([text], { type: 'text/markdown;charset=utf-8' }), fileName);
}

export function downloadJson(value: unknown, fileName: string): void {
  offerDownload(new Blob([JSON.stringify(value, null, 2)], { type: 'application/json' }), fileName);
}
