// A session on screen soon shows Markdown and charts: their code is fetched as
// it appears, or earlier while the history lists sessions to open, so that its
// first cards do not wait for it; the charts' after the Markdown's, as the cards
// come first.
import { loadLineChart } from './ChartArea';
import { loadMarkdownRenderer } from './MarkdownText';

export function preloadSessionLibraries(): void {
  // A failed fetch is tried again, and reported, by the card or chart that needs the code.
  const charts = () => loadLineChart().catch(() => {});
  loadMarkdownRenderer()
    .then(({ prepareMarkdown }) => prepareMarkdown())
    .then(charts, charts);
}

/** The same, once the page is idle: for a screen from which a session is likely to be opened. */
export function preloadSessionLibrariesWhenIdle(): () => void {
  if (typeof requestIdleCallback === 'function') {
    const id = requestIdleCallback(preloadSessionLibraries, { timeout: 2000 });
    return () => cancelIdleCallback(id);
  }
  const timer = setTimeout(preloadSessionLibraries, 500);
  return () => clearTimeout(timer);
}
