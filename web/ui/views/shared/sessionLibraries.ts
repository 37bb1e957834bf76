// A session on screen soon shows Markdown and charts: their code is fetched as
// it appears, so that its first cards do not wait for it; the charts' after the
// Markdown's, as the cards come first.
import { loadLineChart } from './ChartArea';
import { loadMarkdownRenderer } from './MarkdownText';

export function preloadSessionLibraries(): void {
  // A failed fetch is tried again, and reported, by the card or chart that needs the code.
  const charts = () => loadLineChart().catch(() => {});
  loadMarkdownRenderer().then(charts, charts);
}
