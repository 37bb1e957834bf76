// How high a text will stand before it is laid out, so that what holds its place
// does not have to lay the text out to know.

const LINE_PX = 21;
const CHARS_PER_LINE = 90;

/** About the height in pixels of `chars` characters of answer text, shown in a card's column. */
export function estimatedTextHeight(chars: number, charsPerLine = CHARS_PER_LINE): number {
  if (chars <= 0) return 0;
  return Math.ceil(chars / charsPerLine) * LINE_PX;
}
