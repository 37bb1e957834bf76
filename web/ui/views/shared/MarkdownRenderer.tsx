// Model answers, summaries and analyses shown as Markdown. The HTML comes from
// core/markdown, parsed once per text (links checked, images never fetched, raw
// HTML shown as text); a link opens in the user's browser, never in the window.
// A long text is parsed off the page's thread and shown collapsed: its beginning,
// a piece at a time, and more at each "Show more", each piece laid out only when
// it nears the screen.
import {
  Component,
  memo,
  useEffect,
  useMemo,
  useState,
  type CSSProperties,
  type ErrorInfo,
  type MouseEvent,
  type ReactNode,
} from 'react';
import { useTranslation } from 'react-i18next';
import { estimatedTextHeight } from '@core/markdown/estimate';
import { keptPieces, OFF_THREAD_CHARS, piecesNow, piecesOffThread } from '@core/markdown/pieces';
import { safeLogger } from '@core/debate/sessionUtils';
import { openExternalUrl } from '@core/native';
import { mergeClassNames } from '@ui/kit';

interface BoundaryProps {
  fallback: string;
  className?: string;
  children: ReactNode;
}

/** Shows the raw text once rendering its Markdown failed, for the life of the card. */
export class MarkdownErrorBoundary extends Component<BoundaryProps, { hasError: boolean }> {
  state = { hasError: false };

  static getDerivedStateFromError(): { hasError: boolean } {
    return { hasError: true };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error('[MarkdownErrorBoundary] Error while rendering Markdown:', error, info.componentStack);
  }

  render() {
    if (!this.state.hasError) return this.props.children;
    return (
      <div className={mergeClassNames('prose prose-sm max-w-none', this.props.className)}>
        <pre className="whitespace-pre-wrap text-sm">{this.props.fallback}</pre>
      </div>
    );
  }
}

/** A click on a link of the rendered text opens it in the user's browser; the page stays. */
function openLink(event: MouseEvent<HTMLElement>) {
  const link = (event.target as Element | null)?.closest?.('a[href]');
  if (!link || !event.currentTarget.contains(link)) return;
  event.preventDefault();
  if (event.type === 'click' || event.button === 1) void openExternalUrl(link.getAttribute('href') ?? '');
}

/** The pieces of a text: at once for a usual one, from the worker for a long one (null meanwhile). */
function useMarkdownPieces(text: string): readonly string[] | null {
  const now = useMemo(() => (text.length < OFF_THREAD_CHARS ? piecesNow(text) : (keptPieces(text) ?? null)), [text]);
  const [late, setLate] = useState<{ text: string; pieces?: readonly string[]; error?: unknown } | null>(null);
  useEffect(() => {
    if (now) return;
    let current = true;
    piecesOffThread(text).then(
      (pieces) => current && setLate({ text, pieces }),
      (error: unknown) => current && setLate({ text, error }),
    );
    return () => {
      current = false;
    };
  }, [now, text]);
  if (now) return now;
  if (late?.text !== text) return null;
  // Thrown here so that the boundary shows the text.
  if (late.error !== undefined) throw late.error;
  return late.pieces ?? null;
}

/** HTML handed out per frame while a long text is added, so that no frame has much to take in. */
const STEP_CHARS = 48_000;
/** HTML shown of a long text before "Show more", and added by each. */
const SHOWN_CHARS = 96_000;

const pieceStyle = (html: string): CSSProperties => ({
  contentVisibility: 'auto',
  containIntrinsicSize: `auto ${estimatedTextHeight(html.length / 2)}px`,
});

/** How many pieces fit in `chars` characters of HTML from `from` on (at least one). */
function piecesWithin(pieces: readonly string[], from: number, chars: number): number {
  let next = from;
  for (let total = 0; next < pieces.length && (next === from || total + pieces[next].length <= chars); next++)
    total += pieces[next].length;
  return next;
}

/** A long text's pieces, added a few per frame up to the part shown; each is laid out only near the screen. */
function ProgressivePieces({ pieces, textLength }: { pieces: readonly string[]; textLength: number }) {
  const { t, i18n } = useTranslation('orchestration');
  const [limit, setLimit] = useState(() => piecesWithin(pieces, 0, SHOWN_CHARS));
  const [shown, setShown] = useState(1);
  useEffect(() => {
    if (shown >= limit) return;
    const frame = requestAnimationFrame(() => setShown(Math.min(limit, piecesWithin(pieces, shown, STEP_CHARS))));
    return () => cancelAnimationFrame(frame);
  }, [shown, limit, pieces]);
  const waiting = pieces.slice(shown, limit).reduce((sum, piece) => sum + piece.length, 0);
  const shownChars = Math.round(
    (textLength * pieces.slice(0, limit).reduce((s, p) => s + p.length, 0)) / pieces.reduce((s, p) => s + p.length, 0),
  );
  const format = new Intl.NumberFormat(i18n.language || 'fr-FR');
  return (
    <>
      {pieces.slice(0, shown).map((html, i) => (
        <div key={i} style={pieceStyle(html)} dangerouslySetInnerHTML={{ __html: html }} />
      ))}
      {waiting > 0 && <div aria-busy="true" style={{ height: estimatedTextHeight(waiting / 2) }} />}
      {limit < pieces.length && (
        <button
          type="button"
          className="mt-2 rounded-md border border-border bg-white px-3 py-1 text-xs text-[#291934] hover:bg-muted"
          data-testid="markdown-show-more"
          disabled={shown < limit}
          onClick={() => setLimit(piecesWithin(pieces, limit, SHOWN_CHARS))}
        >
          {t('orchestration:sessionHistory.buttons.showMore')} ({format.format(shownChars)} /{' '}
          {format.format(textLength)})
        </button>
      )}
    </>
  );
}

function MarkdownBody({ text, classes }: { text: string; classes: string }) {
  const pieces = useMarkdownPieces(text);
  if (!pieces) return <div className={classes} aria-busy="true" style={{ height: estimatedTextHeight(text.length) }} />;
  if (pieces.length === 1)
    return (
      <div
        className={classes}
        onClick={openLink}
        onAuxClick={openLink}
        dangerouslySetInnerHTML={{ __html: pieces[0] }}
      />
    );
  return (
    <div className={classes} onClick={openLink} onAuxClick={openLink}>
      <ProgressivePieces pieces={pieces} textLength={text.length} />
    </div>
  );
}

export interface MarkdownRendererProps {
  text: unknown;
  className?: string;
}

function MarkdownRendererImpl({ text, className: extra = '' }: MarkdownRendererProps) {
  if (text === null || text === undefined) return <div className={extra} />;
  if (typeof text === 'object') {
    safeLogger.warn('[MarkdownRenderer] Received object instead of string:', text);
    return <div className={extra} />;
  }
  const value = typeof text === 'string' ? text : String(text);
  if (value.trim() === '') return <div className={extra} />;
  return (
    <MarkdownErrorBoundary fallback={value} className={extra}>
      <MarkdownBody text={value} classes={mergeClassNames('markdown-content prose prose-sm max-w-none', extra)} />
    </MarkdownErrorBoundary>
  );
}

export const MarkdownRenderer = memo(MarkdownRendererImpl);
export default MarkdownRenderer;
