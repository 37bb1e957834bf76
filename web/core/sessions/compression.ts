// The string compressor of the values kept in local storage, and the rule that
// tells a compressed value from plain JSON.
import { compressToUTF16, decompressFromUTF16 } from 'lz-string';

export function isPlainJson(raw: string): boolean {
  return raw.startsWith('{') || raw.startsWith('[');
}

/** Plain JSON as it is; anything else decompressed; null when that gives nothing. */
export function decodeStoredValue(raw: string): string | null {
  if (isPlainJson(raw)) return raw;
  try {
    const text = decompressFromUTF16(raw);
    return text ? text : null;
  } catch {
    return null;
  }
}

/**
 * Compressed form of a JSON text, or null when the plain text must be written:
 * compression gave nothing, or its output would be mistaken for plain JSON.
 */
export function compressValue(text: string): string | null {
  const compressed = compressToUTF16(text);
  return compressed && !isPlainJson(compressed) ? compressed : null;
}
