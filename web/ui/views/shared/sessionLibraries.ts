// A session on screen soon shows Markdown and charts: their libraries are fetched
// as it appears, so that its first cards do not wait for them; the charts' after
// the Markdown's, as the cards are shown before the charts.
import { loadChartLibrary } from './ChartArea';
import { loadMarkdownRenderer } from './MarkdownText';

export function preloadSessionLibraries(): void {
  // A failed fetch is tried again, and reported, by the card or chart that needs the library.
  const charts = () => loadChartLibrary().catch(() => {});
  loadMarkdownRenderer().then(charts, charts);
}
