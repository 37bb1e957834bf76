// Markdown in a session's cards: the Markdown stack loads with the first card that
// shows some, not with the first screen. Meanwhile the text holds about its place,
// unseen, so that the cards do not jump when it is drawn.
import { lazy, Suspense } from 'react';
import { mergeClassNames } from '@ui/kit';
import type { MarkdownRendererProps } from './MarkdownRenderer';

export const loadMarkdownRenderer = () => import('./MarkdownRenderer');

const LoadedMarkdown = lazy(() => loadMarkdownRenderer().then((m) => ({ default: m.MarkdownRenderer })));

function MarkdownPlaceholder({ text, className = '' }: MarkdownRendererProps) {
  const value = typeof text === 'string' || typeof text === 'number' ? String(text) : '';
  if (value.trim() === '') return <div className={className} />;
  return (
    <div className={mergeClassNames('markdown-content prose prose-sm max-w-none', className)} aria-busy="true">
      <p className="invisible whitespace-pre-wrap text-[0.8125rem] leading-relaxed">{value}</p>
    </div>
  );
}

export function MarkdownText(props: MarkdownRendererProps) {
  return (
    <Suspense fallback={<MarkdownPlaceholder {...props} />}>
      <LoadedMarkdown {...props} />
    </Suspense>
  );
}
