// Markdown in a session's cards: the Markdown stack loads with the first card that
// shows some, not with the first screen. Meanwhile a box of about the text's
// height holds its place, so that the cards do not jump when it is drawn; the
// box lays out no text.
import { lazy, Suspense } from 'react';
import { estimatedTextHeight } from '@core/markdown/estimate';
import { mergeClassNames } from '@ui/kit';
import type { MarkdownRendererProps } from './MarkdownRenderer';

export const loadMarkdownRenderer = () => import('./MarkdownRenderer');

const LoadedMarkdown = lazy(() => loadMarkdownRenderer().then((m) => ({ default: m.MarkdownRenderer })));

function MarkdownPlaceholder({ text, className = '' }: MarkdownRendererProps) {
  const value = typeof text === 'string' || typeof text === 'number' ? String(text) : '';
  if (value.trim() === '') return <div className={className} />;
  return (
    <div
      className={mergeClassNames('markdown-content prose prose-sm max-w-none', className)}
      style={{ height: estimatedTextHeight(value.length) }}
      aria-busy="true"
    />
  );
}

export function MarkdownText(props: MarkdownRendererProps) {
  return (
    <Suspense fallback={<MarkdownPlaceholder {...props} />}>
      <LoadedMarkdown {...props} />
    </Suspense>
  );
}
