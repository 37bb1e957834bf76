// The facts of a session line, each after its separator. The facts wrap onto
// further lines rather than being cut; each stays whole where it fits. Each fact
// carries its separator in a margin that reaches left of the line's box, which
// clips it: the fact that opens a line has its separator there, out of sight, so
// that no line begins or ends with a separator.
import type { CSSProperties, ReactNode } from 'react';

/**
 * The room a separator takes before its fact, the gap on either side of the mark
 * included; no wider than the session line's inset, so that the separator hidden
 * left of a line stays inside the line's own box.
 */
const SEPARATOR_WIDTH = 15;

/** One fact of the session line, after its separator; a long one wraps inside itself. */
export function SessionFact({ separator = '|', children }: { separator?: string; children: ReactNode }) {
  return (
    <span className="relative min-w-0 [overflow-wrap:anywhere]" style={{ paddingLeft: SEPARATOR_WIDTH }}>
      <span
        aria-hidden
        data-separator
        className="absolute top-0 text-center"
        style={{ left: 0, width: SEPARATOR_WIDTH }}
      >
        {separator}
      </span>
      {children}
    </span>
  );
}

/** The session's models as facts of the line: each name whole, the list wrapping between them. */
export function ModelFacts({ labels, separator = '|' }: { labels: readonly string[]; separator?: string }) {
  return (
    <>
      {labels.map((label, index) => (
        <SessionFact key={index} separator={index > 0 ? separator : '|'}>
          <span data-fact="model">{label}</span>
        </SessionFact>
      ))}
    </>
  );
}

/** A line of facts, wrapping between them. */
export function FactLine({ style, children }: { style?: CSSProperties; children: ReactNode }) {
  return (
    <div className="overflow-hidden" style={style}>
      <div className="flex flex-wrap items-center gap-y-0.5" style={{ marginLeft: -SEPARATOR_WIDTH }}>
        {children}
      </div>
    </div>
  );
}
