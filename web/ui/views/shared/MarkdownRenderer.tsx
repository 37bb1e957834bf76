// Model answers, summaries and analyses shown as Markdown. Answers are untrusted
// text: links open in the user's browser (http, https, mailto only) and images are
// never fetched, so displaying an answer cannot send anything out.
import {
  Children,
  Component,
  cloneElement,
  isValidElement,
  memo,
  type ErrorInfo,
  type HTMLAttributes,
  type MouseEvent,
  type ReactElement,
  type ReactNode,
} from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { externalLinkTarget, splitListItemLabel } from '@core/debate/markdownRules';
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

type Props = HTMLAttributes<HTMLElement> & { node?: unknown };

function withoutNode({ node: _node, ...rest }: Props): Props {
  return rest;
}

/** The text of rendered Markdown children: texts and numbers as they are, elements by their children. */
export function flattenText(node: ReactNode): string {
  if (node === null || node === undefined || typeof node === 'boolean') return '';
  if (typeof node === 'string' || typeof node === 'number') return String(node);
  if (Array.isArray(node)) return node.map(flattenText).join('');
  if (isValidElement<{ children?: ReactNode }>(node)) return flattenText(node.props.children);
  return '';
}

/** The part of the children after `offset` characters; cut elements keep their kind and properties. */
export function textAfter(node: ReactNode, offset: number): ReactNode {
  if (offset <= 0) return node;
  if (node === null || node === undefined || typeof node === 'boolean') return null;
  if (typeof node === 'string' || typeof node === 'number') {
    const text = String(node);
    return offset >= text.length ? null : text.slice(offset);
  }
  if (Array.isArray(node)) {
    const rest: ReactNode[] = [];
    let remaining = offset;
    for (const child of node) {
      const length = flattenText(child).length;
      if (remaining >= length) {
        remaining -= length;
        continue;
      }
      rest.push(textAfter(child, remaining));
      remaining = 0;
    }
    return rest;
  }
  if (isValidElement<{ children?: ReactNode }>(node)) {
    const after = textAfter(node.props.children, offset);
    return cloneElement(node as ReactElement<{ children?: ReactNode }>, undefined, ...Children.toArray(after));
  }
  return null;
}

function ListItem(props: Props) {
  const { children, className, ...rest } = withoutNode(props);
  const classes = mergeClassNames('text-[0.8125rem] pl-1', className);
  const plain = flattenText(children);
  const split = splitListItemLabel(plain);
  const after = split ? textAfter(children, split.splitAt) : null;
  if (!split || flattenText(after).trim() === '') {
    return (
      <li className={classes} {...rest}>
        {children}
      </li>
    );
  }
  return (
    <li className={classes} {...rest}>
      <span className="font-semibold text-[0.875rem] text-foreground">{split.label}:</span>
      <span className="ml-1">{after}</span>
    </li>
  );
}

function openInBrowser(target: string) {
  return (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    if (event.type === 'click' || event.button === 1) void openExternalUrl(target);
  };
}

/** A link that never navigates the program's window; other schemes show as text. */
function SafeLink({ href, children, title }: { href?: unknown; children?: ReactNode; title?: unknown }) {
  const target = externalLinkTarget(href);
  if (!target) return <span data-unsafe-link="">{children}</span>;
  return (
    <a
      href={target}
      title={typeof title === 'string' ? title : undefined}
      rel="noopener noreferrer"
      className="underline"
      onClick={openInBrowser(target)}
      onAuxClick={openInBrowser(target)}
    >
      {children}
    </a>
  );
}

/** An element that gets the given utility classes before its own. */
function styled(tag: keyof HTMLElementTagNameMap, base: string) {
  return function Styled(props: Props) {
    const { className: own, ...rest } = withoutNode(props);
    const Tag = tag as 'div';
    return <Tag className={mergeClassNames(base, own)} {...rest} />;
  };
}

export const markdownComponents: Components = {
  h2: styled('h2', 'text-base font-semibold leading-normal mt-4 mb-2 first:mt-0'),
  h3: styled('h3', 'text-sm font-semibold leading-relaxed mt-3 mb-2'),
  p: styled('p', 'text-[0.8125rem] mb-3 last:mb-0 leading-relaxed'),
  ul: styled('ul', 'list-disc list-outside mb-3 space-y-1 pl-5'),
  ol: styled('ol', 'list-decimal list-outside mb-3 space-y-1 pl-5'),
  li: ListItem,
  blockquote: styled('blockquote', 'border-l-4 border-border pl-4 italic my-3 text-muted-foreground'),
  hr: styled('hr', 'my-4 border-border'),
  strong: styled('strong', 'font-semibold text-foreground'),
  table: (props) => {
    const { className: own, ...rest } = withoutNode(props as Props) as HTMLAttributes<HTMLTableElement>;
    return (
      <div className="overflow-x-auto my-3">
        <table className={mergeClassNames('w-full border-collapse text-[0.8125rem]', own)} {...rest} />
      </div>
    );
  },
  thead: styled('thead', 'bg-muted'),
  th: styled('th', 'border border-border px-3 py-2 text-left font-semibold'),
  td: styled('td', 'border border-border px-3 py-2'),
  a: (props) => (
    <SafeLink href={props.href} title={props.title}>
      {props.children}
    </SafeLink>
  ),
  // An image is shown as its link, never loaded.
  img: (props) => {
    const src = typeof props.src === 'string' ? props.src : '';
    const label = typeof props.alt === 'string' && props.alt.trim() !== '' ? props.alt : src;
    return (
      <SafeLink href={src} title={props.title}>
        {label}
      </SafeLink>
    );
  },
};

const remarkPlugins = [remarkGfm];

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
      <div className={mergeClassNames('markdown-content prose prose-sm max-w-none', extra)}>
        <Markdown remarkPlugins={remarkPlugins} components={markdownComponents}>
          {value}
        </Markdown>
      </div>
    </MarkdownErrorBoundary>
  );
}

export const MarkdownRenderer = memo(MarkdownRendererImpl);
export default MarkdownRenderer;
