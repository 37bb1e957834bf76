// Long texts cross between the page and the turn worker as references, so that
// neither side copies a text the other holds already: a text the page was given
// by the worker travels back as its number, and a value of the session's stored
// record as a mark. Both are bigints, which no session data holds (JSON has none).

/** Texts from this length on are held by number. */
export const HELD_TEXT_CHARS = 32_768;

/** The value at this place in the stored record. */
const KEPT = -1n;

const isPlainObject = (value: unknown): value is Record<string, unknown> => {
  if (value === null || typeof value !== 'object') return false;
  const proto = Object.getPrototypeOf(value) as unknown;
  return proto === Object.prototype || proto === null;
};

/** A copy of an array or plain object with each member mapped (with the base's member and the key); anything else as it is. */
function mapValue(
  value: unknown,
  base: unknown,
  each: (value: unknown, base: unknown, key: string) => unknown,
): unknown {
  if (Array.isArray(value)) {
    const inBase = Array.isArray(base) ? base : undefined;
    return value.map((v, i) => each(v, inBase?.[i], String(i)));
  }
  if (isPlainObject(value)) {
    const inBase = isPlainObject(base) ? base : undefined;
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value))
      out[key] = each(value[key], inBase && Object.hasOwn(inBase, key) ? inBase[key] : undefined, key);
    return out;
  }
  return value;
}

/**
 * The worker's side of a value read from the stream: each long text replaced by
 * its number, from `numberOf` (a text it holds already keeps its number).
 */
export function numberTexts(value: unknown, numberOf: (text: string) => number): unknown {
  if (typeof value === 'string') return value.length >= HELD_TEXT_CHARS ? BigInt(numberOf(value)) : value;
  return mapValue(value, undefined, (v) => numberTexts(v, numberOf));
}

/** The page's side: each number replaced by its text. Throws on a number it does not hold. */
export function fillTexts(value: unknown, textOf: (n: number) => string | undefined): unknown {
  if (typeof value === 'bigint') {
    const text = textOf(Number(value));
    if (text === undefined) throw new Error(`Text ${value} is not held`);
    return text;
  }
  return mapValue(value, undefined, (v) => fillTexts(v, textOf));
}

/**
 * The page's side of a value to store: what is the very value of one of `bases`
 * at the same place (each is the stored record, as the page wrote or read it)
 * becomes a mark, a long text the worker holds its number; the rest goes as it is.
 */
export function referTo(
  value: unknown,
  bases: readonly unknown[],
  numberOf: (text: string) => number | undefined,
): unknown {
  if (typeof value === 'string') {
    if (value.length < HELD_TEXT_CHARS) return value;
    if (bases.includes(value)) return KEPT;
    const n = numberOf(value);
    return n === undefined ? value : BigInt(n);
  }
  if (value === null || typeof value !== 'object') return value;
  if (bases.includes(value)) return KEPT;
  const isArray = Array.isArray(value);
  const inBases = bases.filter((b) => (isArray ? Array.isArray(b) : isPlainObject(b))) as Record<string, unknown>[];
  return mapValue(value, undefined, (v, _b, key) =>
    referTo(
      v,
      inBases.flatMap((b) => (Object.hasOwn(b, key) ? [b[key]] : [])),
      numberOf,
    ),
  );
}

/** Why a value sent with references could not be rebuilt. */
export class MissingReference extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'MissingReference';
  }
}

/** The worker's side of `referTo`: the value rebuilt from the stored record `base` and the texts it holds. */
export function resolveReferences(value: unknown, base: unknown, textOf: (n: number) => string | undefined): unknown {
  if (typeof value === 'bigint') {
    if (value === KEPT) {
      if (base === undefined) throw new MissingReference('The stored record lacks a kept value');
      return base;
    }
    const text = textOf(Number(value));
    if (text === undefined) throw new MissingReference(`Text ${value} is not held`);
    return text;
  }
  return mapValue(value, base, (v, b) => resolveReferences(v, b, textOf));
}
