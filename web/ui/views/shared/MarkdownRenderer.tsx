// Model answers, summaries and analyses shown as Markdown. The HTML comes from
// core/markdown, parsed once per text (links checked, images never fetched, raw
// HTML shown as text) in pieces of bounded size; a link opens in the user's
// browser, never in the window. A text that could take long to parse is parsed
// off the page's thread; a long one is shown collapsed: its beginning, a piece at
// a time, and more at each "Show more", parsed as it is asked for, each piece
// laid out only when it nears the screen.
import {
  Component,
  memo,
  useCallback,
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
import { keptParse, parsedNow, parsedOffThread, parseFurther, type ParsedText } from '@core/markdown/pieces';
import { plainParts } from '@core/markdown/plain';
import { safeLogger } from '@core/debate/sessionUtils';
import { openExternalUrl } from '@core/native';
import { mergeClassNames } from '@ui/kit';

interface BoundaryProps {
  fallback: string;
  className?: string;
  children: ReactNode;
}

/** HTML shown of a long text before "Show more", and added by each; as much plain text for a text shown as it came. */
const SHOWN_CHARS = 96_000;

/** A text as it came, its beginning and more at each "Show more", each part laid out only when it nears the screen. */
function PlainTextParts({ text }: { text: string }) {
  const { t, i18n } = useTranslation('orchestration');
  const [wanted, setWanted] = useState(SHOWN_CHARS);
  const parts = useMemo(() => plainParts(text, wanted), [text, wanted]);
  const shown = parts.reduce((sum, part) => sum + part.length, 0);
  const format = new Intl.NumberFormat(i18n.language || 'fr-FR');
  return (
    <>
      <pre className="whitespace-pre-wrap text-sm">
        {parts.map((part, i) => (
          <span
            key={i}
            className="block"
            style={{ contentVisibility: 'auto', containIntrinsicSize: `auto ${estimatedTextHeight(part.length)}px` }}
          >
            {part}
          </span>
        ))}
      </pre>
      {shown < text.length && (
        <button
          type="button"
          className="mt-2 rounded-md border border-border bg-white px-3 py-1 text-xs text-[#291934] hover:bg-muted"
          data-testid="markdown-show-more"
          onClick={() => setWanted(shown + SHOWN_CHARS)}
        >
          {t('orchestration:sessionHistory.buttons.showMore')} ({format.format(shown)} / {format.format(text.length)})
        </button>
      )}
    </>
  );
}

/**
 * Shows the raw text once rendering its Markdown failed, for the life of the card:
 * as plain text, a part at a time, as bounded as the rendered text would have been.
 */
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
        <PlainTextParts text={this.props.fallback} />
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

/** HTML handed out per frame while a long text is added, so that no frame has much to take in: one piece. */
const STEP_CHARS = 24_000;

/**
 * A text's pieces: at once for a usual one, from the worker for one that could
 * take long (null meanwhile), parsed as far as `want` asks; and `want`.
 */
function useParsedText(text: string): [ParsedText | null, (html: number) => void] {
  const now = useMemo(() => (parsedOffThread(text) ? (keptParse(text) ?? null) : parsedNow(text)), [text]);
  const [late, setLate] = useState<{ text: string; parsed?: ParsedText; error?: unknown } | null>(null);
  const [wanted, setWanted] = useState({ text, html: SHOWN_CHARS });
  const want = useCallback((html: number) => setWanted({ text, html }), [text]);
  const wantedHtml = wanted.text === text ? wanted.html : SHOWN_CHARS;
  const parsed = late?.text === text && late.parsed && late.parsed.next >= (now?.next ?? 0) ? late.parsed : now;
  useEffect(() => {
    if (parsed && (parsed.next >= text.length || parsed.html >= wantedHtml)) return;
    let current = true;
    parseFurther(text, wantedHtml, parsed ?? undefined).then(
      (further) => current && setLate({ text, parsed: further }),
      (error: unknown) => current && setLate({ text, error }),
    );
    return () => {
      current = false;
    };
  }, [parsed, text, wantedHtml]);
  // Thrown here so that the boundary shows the text.
  if (late?.text === text && late.error !== undefined) throw late.error;
  return [parsed, want];
}

// A piece is drawn within its own box (content-visibility), which would cut the
// numbers of a long list, drawn left of it: its box reaches that far.
const pieceStyle = (html: string): CSSProperties => ({
  contentVisibility: 'auto',
  containIntrinsicSize: `auto ${estimatedTextHeight(html.length / 2)}px`,
  marginInlineStart: '-3rem',
  paddingInlineStart: '3rem',
});

/** How many pieces fit in `chars` characters of HTML from `from` on (at least one). */
function piecesWithin(pieces: readonly string[], from: number, chars: number): number {
  let next = from;
  for (let total = 0; next < pieces.length && (next === from || total + pieces[next].length <= chars); next++)
    total += pieces[next].length;
  return next;
}

/**
 * A long text's pieces, added a few per frame up to the part shown, which grows
 * by SHOWN_CHARS of HTML at each "Show more" (parsed then when it is not yet);
 * each piece is laid out only near the screen.
 */
function ProgressivePieces({
  parsed,
  textLength,
  want,
}: {
  parsed: ParsedText;
  textLength: number;
  want: (html: number) => void;
}) {
  const { t, i18n } = useTranslation('orchestration');
  const { pieces } = parsed;
  const [wanted, setWanted] = useState(SHOWN_CHARS);
  const limit = Math.max(1, piecesWithin(pieces, 0, wanted));
  const [shown, setShown] = useState(1);
  useEffect(() => {
    if (shown >= limit) return;
    const frame = requestAnimationFrame(() => setShown(Math.min(limit, piecesWithin(pieces, shown, STEP_CHARS))));
    return () => cancelAnimationFrame(frame);
  }, [shown, limit, pieces]);
  const done = parsed.next >= textLength;
  const ready = done || parsed.html >= wanted;
  useEffect(() => {
    if (!ready) want(wanted);
  }, [ready, wanted, want]);
  const waiting = pieces.slice(shown, limit).reduce((sum, piece) => sum + piece.length, 0);
  const format = new Intl.NumberFormat(i18n.language || 'fr-FR');
  const shownHtml = pieces.slice(0, limit).reduce((sum, piece) => sum + piece.length, 0);
  return (
    <>
      {pieces.slice(0, shown).map((html, i) => (
        <div key={i} style={pieceStyle(html)} dangerouslySetInnerHTML={{ __html: html }} />
      ))}
      {waiting > 0 && <div aria-busy="true" style={{ height: estimatedTextHeight(waiting / 2) }} />}
      {(limit < pieces.length || !done) && (
        <button
          type="button"
          className="mt-2 rounded-md border border-border bg-white px-3 py-1 text-xs text-[#291934] hover:bg-muted"
          data-testid="markdown-show-more"
          disabled={shown < limit || !ready}
          onClick={() => setWanted(shownHtml + SHOWN_CHARS)}
        >
          {t('orchestration:sessionHistory.buttons.showMore')} ({format.format(parsed.ends[limit - 1] ?? 0)} /{' '}
          {format.format(textLength)})
        </button>
      )}
    </>
  );
}

function MarkdownBody({ text, classes }: { text: string; classes: string }) {
  const [parsed, want] = useParsedText(text);
  if (!parsed || parsed.pieces.length === 0) {
    // A long text is shown collapsed: its place is held for what will show of it.
    const height = estimatedTextHeight(Math.min(text.length, SHOWN_CHARS / 2));
    return <div className={classes} aria-busy="true" style={{ height }} />;
  }
  if (parsed.pieces.length === 1 && parsed.next >= text.length)
    return (
      <div
        className={classes}
        onClick={openLink}
        onAuxClick={openLink}
        dangerouslySetInnerHTML={{ __html: parsed.pieces[0] }}
      />
    );
  return (
    <div className={classes} onClick={openLink} onAuxClick={openLink}>
      <ProgressivePieces parsed={parsed} textLength={text.length} want={want} />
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

// Built while the page is idle, before the first answer needs it.
export { prepareMarkdown } from '@core/markdown/render';
export default MarkdownRenderer;
