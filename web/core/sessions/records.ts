// Shape checks for values read back from storage; kept apart from the codec so
// that what reads small stored values does not carry the compression code.

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
