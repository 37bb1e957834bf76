// Recent turns of the two most recently used sessions, kept in session storage so that
// they survive a page reload within one run. Every failure is logged and swallowed.
import type { Turn } from '@core/service/types';
import { isRecord } from './records';
import type { TurnsMiniCache, TurnsMiniCacheEntry } from './types';

export const TURNS_MINI_CACHE_KEY = 'quillastro-turns-mini-cache-v1';
export const MINI_CACHE_MAX_ENTRIES = 2;
export const MINI_CACHE_MAX_TURNS = 50;
export const MINI_CACHE_MAX_CHARS = 1_200_000;
/** Up to this many characters, stored and new, the cache is written at once. */
const WRITE_NOW_MAX_CHARS = 100_000;
const REDUCTION_STEPS = [35, 25, 15, 10, 5];
const TAG = '[turnsMiniCache]';

function normalize(entries: unknown[]): TurnsMiniCacheEntry[] {
  const now = Date.now();
  const byId = new Map<string, TurnsMiniCacheEntry>();
  for (const raw of entries) {
    if (!isRecord(raw) || typeof raw.sessionId !== 'string' || !raw.sessionId) continue;
    const entry: TurnsMiniCacheEntry = {
      sessionId: raw.sessionId,
      turns: Array.isArray(raw.turns) ? (raw.turns as Turn[]).slice(-MINI_CACHE_MAX_TURNS) : [],
      updatedAt: typeof raw.updatedAt === 'string' ? raw.updatedAt : new Date(now).toISOString(),
      lastAccess: typeof raw.lastAccess === 'number' && Number.isFinite(raw.lastAccess) ? raw.lastAccess : now,
    };
    const seen = byId.get(entry.sessionId);
    if (!seen || entry.lastAccess > seen.lastAccess) byId.set(entry.sessionId, entry);
  }
  // A stable sort keeps insertion order on equal access times.
  return [...byId.values()].sort((a, b) => b.lastAccess - a.lastAccess).slice(0, MINI_CACHE_MAX_ENTRIES);
}

/**
 * Sessions opened from storage, and large writes, wait here, newest last, until the
 * page is hidden or the cache is written for another reason: the database holds
 * their turns, so the copy is needed only by a reload, and opening a session writes
 * nothing.
 */
const waiting = new Map<string, TurnsMiniCacheEntry>();
let flushOnHide = false;

/** The stored entries with those waiting over them. */
function readEntries(): TurnsMiniCacheEntry[] {
  const stored = readStoredEntries();
  return waiting.size === 0 ? stored : normalize([...[...waiting.values()].reverse(), ...stored]);
}

function readStoredEntries(): TurnsMiniCacheEntry[] {
  let raw: string | null;
  try {
    raw = sessionStorage.getItem(TURNS_MINI_CACHE_KEY);
  } catch (error) {
    console.warn(`${TAG} read failed:`, error);
    return [];
  }
  if (raw === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch (error) {
    console.warn(`${TAG} Cache corrompu, purge:`, error);
    try {
      sessionStorage.removeItem(TURNS_MINI_CACHE_KEY);
    } catch {
      /* nothing more to do */
    }
    return [];
  }
  if (!isRecord(parsed) || parsed.v !== 1 || !Array.isArray(parsed.entries)) return [];
  return normalize(parsed.entries);
}

/**
 * The characters of the texts in a value: a lower bound of its JSON length, had
 * without writing it. Stops counting past `limit`.
 */
function textChars(value: unknown, limit: number, counted = 0): number {
  if (typeof value === 'string') return counted + value.length;
  if (value === null || typeof value !== 'object') return counted;
  for (const inner of Array.isArray(value) ? value : Object.values(value)) {
    counted = textChars(inner, limit, counted);
    if (counted > limit) break;
  }
  return counted;
}

function tryWrite(entries: TurnsMiniCacheEntry[]): boolean {
  // A long answer makes every reduction too large: each would be written out
  // whole (several megabytes, each time) only to be measured and refused.
  if (textChars(entries, MINI_CACHE_MAX_CHARS) > MINI_CACHE_MAX_CHARS) return false;
  const value: TurnsMiniCache = { v: 1, entries };
  const text = JSON.stringify(value);
  if (text.length > MINI_CACHE_MAX_CHARS) return false;
  try {
    sessionStorage.setItem(TURNS_MINI_CACHE_KEY, text);
    return true;
  } catch {
    return false;
  }
}

function cut(entries: TurnsMiniCacheEntry[], keep: number): TurnsMiniCacheEntry[] {
  return entries.map((e) => ({ ...e, turns: e.turns.slice(-keep) }));
}

function writeEntries(entries: unknown[]): void {
  // What waited is in `entries` (read through readEntries).
  waiting.clear();
  const normalized = normalize(entries);
  if (tryWrite(normalized)) return;
  console.warn(`${TAG} Payload mini-cache trop gros, réduction progressive`);
  for (const keep of REDUCTION_STEPS) if (tryWrite(cut(normalized, keep))) return;
  for (const keep of REDUCTION_STEPS) if (tryWrite(cut(normalized.slice(0, 1), keep))) return;
  console.warn(`${TAG} Unable to write mini-cache even after reduction, preventive purge`);
  try {
    sessionStorage.removeItem(TURNS_MINI_CACHE_KEY);
  } catch {
    /* nothing more to do */
  }
}

/** Every cached session's turns, for filling the orchestration store after a reload. */
export function readAllMiniCacheEntries(): TurnsMiniCacheEntry[] {
  return readEntries();
}

export function getTurnsFromMiniCache(sessionId: string): Turn[] {
  if (!sessionId) return [];
  try {
    const entries = readEntries();
    const entry = entries.find((e) => e.sessionId === sessionId);
    if (!entry) return [];
    store({ ...entry, lastAccess: Date.now() });
    return entry.turns;
  } catch (error) {
    console.warn(`${TAG} get failed:`, error);
    return [];
  }
}

export function upsertTurnsMiniCache(sessionId: string, turns: Turn[]): void {
  if (!sessionId) return;
  try {
    store(entryOf(sessionId, turns));
  } catch (error) {
    console.warn(`${TAG} upsert failed:`, error);
  }
}

/** The turns of a session just read from storage: cached like `upsertTurnsMiniCache`, written once the page is hidden. */
export function upsertTurnsMiniCacheWhenHidden(sessionId: string, turns: Turn[]): void {
  if (!sessionId) return;
  writeWhenHidden(entryOf(sessionId, turns));
}

/**
 * A large write (parse, JSON text, storage) holds the page for as long as it takes:
 * it waits for the page to be hidden, which a reload is. Each turn is saved to the
 * database too, so a page that dies before that loses nothing.
 */
function store(entry: TurnsMiniCacheEntry): void {
  if (waiting.size > 0 || storedChars() + textChars(entry.turns, WRITE_NOW_MAX_CHARS) > WRITE_NOW_MAX_CHARS) {
    writeWhenHidden(entry);
    return;
  }
  writeEntries([entry, ...readEntries().filter((e) => e.sessionId !== entry.sessionId)]);
}

function entryOf(sessionId: string, turns: Turn[]): TurnsMiniCacheEntry {
  const now = Date.now();
  return {
    sessionId,
    turns: Array.isArray(turns) ? turns.slice(-MINI_CACHE_MAX_TURNS) : [],
    updatedAt: new Date(now).toISOString(),
    lastAccess: now,
  };
}

/** The length of the stored value, without parsing it. */
function storedChars(): number {
  try {
    return sessionStorage.getItem(TURNS_MINI_CACHE_KEY)?.length ?? 0;
  } catch {
    return 0;
  }
}

function writeWhenHidden(entry: TurnsMiniCacheEntry): void {
  waiting.delete(entry.sessionId);
  waiting.set(entry.sessionId, entry);
  if (flushOnHide || typeof document === 'undefined') return;
  flushOnHide = true;
  const flush = () => {
    if (waiting.size === 0) return;
    try {
      writeEntries(readEntries());
    } catch (error) {
      console.warn(`${TAG} write on hide failed:`, error);
    }
  };
  window.addEventListener('pagehide', flush);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flush();
  });
}

export function purgeTurnsMiniCache(sessionId: string): void {
  if (!sessionId) return;
  try {
    writeEntries(readEntries().filter((e) => e.sessionId !== sessionId));
  } catch (error) {
    console.warn(`${TAG} purge failed:`, error);
  }
}
