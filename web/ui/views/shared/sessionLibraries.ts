// A session on screen soon shows Markdown and charts: their libraries are fetched
// as it appears, so that its first cards do not wait for them.
import { loadChartLibrary } from './ChartArea';
import { loadMarkdownRenderer } from './MarkdownText';

export function preloadSessionLibraries(): void {
  // A failed fetch is tried again, and reported, by the card that needs the library.
  for (const load of [loadMarkdownRenderer, loadChartLibrary]) load().catch(() => {});
}
