// A text shown as it came, when its Markdown could not be rendered: in parts of
// bounded size, so that however long the text, no part holds the page.

/** The characters of one part. */
export const PLAIN_PART_CHARS = 24_000;

/**
 * Where the part that starts at `from` ends: after its last line break when that
 * is in the second half of the part, else at the bound (never inside a surrogate pair).
 */
export function plainPartEnd(text: string, from: number, size = PLAIN_PART_CHARS): number {
  if (text.length - from <= size) return text.length;
  const bound = from + size;
  const lineEnd = text.lastIndexOf('\n', bound - 1);
  if (lineEnd >= from + size / 2) return lineEnd + 1;
  const code = text.charCodeAt(bound - 1);
  return code >= 0xd800 && code <= 0xdbff ? bound - 1 : bound;
}

/** The text's first parts, as many as fit in `chars` characters (one at least), in order. */
export function plainParts(text: string, chars: number, size = PLAIN_PART_CHARS): string[] {
  const parts: string[] = [];
  for (let at = 0; at < text.length;) {
    const end = plainPartEnd(text, at, size);
    if (parts.length > 0 && end > chars) break;
    parts.push(text.slice(at, end));
    at = end;
  }
  return parts;
}
