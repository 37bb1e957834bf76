// Rules of the answer renderer that need no React: the label of a list item and
// which link addresses may leave the program.

export interface LabelSplit {
  /** the text before the first colon, trimmed */
  label: string;
  /** position in the untrimmed text just after the first colon and the spaces after it */
  splitAt: number;
}

const LABEL_LINE = /^[^:]+?\s*:\s*([\s\S]*)$/;

/**
 * Where a list item "Label: rest" is cut, or null when it is not such an item.
 * A colon inside an address ("https://…", "mailto:…") or a time ("10:30") is not a
 * label's colon, so those items stay whole.
 */
export function splitListItemLabel(plainText: string): LabelSplit | null {
  const trimmed = plainText.trim();
  const match = LABEL_LINE.exec(trimmed);
  if (!match) return null;
  const rest = match[1];
  if (rest.trim() === '' || /[\r\n]/.test(rest)) return null;
  const colon = plainText.indexOf(':');
  const before = plainText.slice(0, colon);
  const after = plainText.slice(colon + 1);
  if (after.startsWith('//')) return null;
  if (/\d$/.test(before) && /^\d/.test(after)) return null;
  if (/(^|[^\p{L}\p{N}])(mailto|tel|https?)$/iu.test(before) && /^\S/.test(after)) return null;
  let splitAt = colon + 1;
  while (splitAt < plainText.length && /\s/.test(plainText[splitAt]) && plainText[splitAt] !== '\n') splitAt += 1;
  if (plainText.slice(splitAt).trim() === '') return null;
  return { label: before.trim(), splitAt };
}

const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/** The address when an answer's link may open in the user's browser, else null. */
export function externalLinkTarget(href: unknown): string | null {
  if (typeof href !== 'string' || href.trim() === '') return null;
  let url: URL;
  try {
    url = new URL(href.trim());
  } catch {
    return null;
  }
  return EXTERNAL_SCHEMES.has(url.protocol) ? url.href : null;
}
