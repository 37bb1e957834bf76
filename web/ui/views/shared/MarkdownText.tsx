// Markdown in a session's cards: the Markdown stack loads with the first card that
// shows some, not with the first screen. Meanwhile a box of about the text's
// height holds its place, so that the cards do not jump when it is drawn; the
// box lays out no text.
import { lazy, Suspense, useState } from 'react';
import { estimatedTextHeight } from '@core/markdown/estimate';
import { mergeClassNames } from '@ui/kit';
import type { MarkdownRendererProps } from './MarkdownRenderer';

type Loaded = typeof import('./MarkdownRenderer');
let loaded: Loaded | null = null;

export const loadMarkdownRenderer = (): Promise<Loaded> =>
  import('./MarkdownRenderer').then((module) => (loaded = module));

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
  // Once loaded (fetched ahead when sessions are listed), a card draws its text in its
  // first frame. Chosen once per card, so that a card never swaps its renderer.
  const [renderer] = useState(() => loaded?.MarkdownRenderer ?? null);
  if (renderer) {
    const Renderer = renderer;
    return <Renderer {...props} />;
  }
  return (
    <Suspense fallback={<MarkdownPlaceholder {...props} />}>
      <LoadedMarkdown {...props} />
    </Suspense>
  );
}
