// The rows of the history list, made from the session store and the metrics
// store of earlier versions. Stored values are read defensively: a bad record
// gives a plain row, never an error.
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';

export const HISTORY_PAGE_SIZE = 5;
const PREVIEW_LIMIT = 70;
const SIMILAR_WINDOW_MS = 60_000;

export interface SessionHistoryEntry {
  id: string;
  sessionId: string;
  title?: string;
  initialPrompt?: string;
  date: Date;
  preview: string;
  turnCount: number;
  cost_total: number;
  tokens_total: number;
  strategyId?: string;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (value: unknown): string | undefined => (typeof value === 'string' && value !== '' ? value : undefined);
const amount = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function dateOf(value: unknown): Date {
  const parsed = typeof value === 'string' || typeof value === 'number' ? new Date(value) : new Date(NaN);
  return Number.isNaN(parsed.getTime()) ? new Date(0) : parsed;
}

function preview(source: string | undefined, newSessionLabel: string): string {
  if (!source) return newSessionLabel;
  return source.length > PREVIEW_LIMIT ? `${source.slice(0, PREVIEW_LIMIT)}...` : source;
}

function fromSessionStore(value: Record<string, unknown>, newSessionLabel: string): SessionHistoryEntry | null {
  const id = text(value.id);
  if (!id) return null;
  const title = text(value.title);
  const config = isObject(value.config) ? value.config : {};
  const prompt = text(config.initialPrompt);
  const turns = Array.isArray(value.turns) ? value.turns : [];
  return {
    id,
    sessionId: id,
    title,
    initialPrompt: prompt ?? title,
    date: dateOf(value.createdAt),
    preview: preview(title ?? prompt, newSessionLabel),
    turnCount:
      turns.length > 0
        ? turns.filter((t) => !isSynthesisPseudoTurn(isObject(t) ? t : null)).length
        : amount(value.turnCount),
    cost_total: amount(value.cost_total),
    tokens_total: amount(value.tokens_total),
    strategyId: text(value.strategyId),
  };
}

function fromMetricsStore(value: Record<string, unknown>, newSessionLabel: string): SessionHistoryEntry | null {
  const id = text(value.sessionId);
  if (!id) return null;
  const title = text(value.title);
  return {
    id,
    sessionId: id,
    title,
    date: dateOf(value.createdAt),
    preview: preview(title, newSessionLabel),
    turnCount: amount(value.turnCount),
    cost_total: amount(value.cost_total),
    tokens_total: amount(value.tokens_total),
    strategyId: text(value.strategyId),
  };
}

export interface HistoryList {
  entries: SessionHistoryEntry[];
  /** ids listed by both stores, or twice by one */
  mergedDuplicates: string[];
}

/** Session-store rows first; a later row with the same id wins only with more turns, or as many and a later date. */
export function buildHistoryEntries(
  sessions: readonly unknown[],
  metrics: readonly unknown[],
  newSessionLabel: string,
): HistoryList {
  const byId = new Map<string, SessionHistoryEntry>();
  const mergedDuplicates: string[] = [];
  const rows = [
    ...sessions.filter(isObject).map((s) => fromSessionStore(s, newSessionLabel)),
    ...metrics.filter(isObject).map((m) => fromMetricsStore(m, newSessionLabel)),
  ];
  for (const row of rows) {
    if (!row) continue;
    const kept = byId.get(row.id);
    if (!kept) {
      byId.set(row.id, row);
      continue;
    }
    mergedDuplicates.push(row.id);
    if (
      row.turnCount > kept.turnCount ||
      (row.turnCount === kept.turnCount && row.date.getTime() > kept.date.getTime())
    ) {
      byId.set(row.id, row);
    }
  }
  const entries = [...byId.values()].sort((a, b) => b.date.getTime() - a.date.getTime());
  return { entries, mergedDuplicates };
}

/**
 * Distinct rows that look like one session stored twice. Taken in date order, each
 * row is compared only with those created less than a minute after it: a long
 * history is not compared pair by pair.
 */
export function findSimilarPairs(
  entries: readonly SessionHistoryEntry[],
): [SessionHistoryEntry, SessionHistoryEntry][] {
  const byDate = entries
    .map((entry, order) => ({ entry, order, time: entry.date.getTime(), title: (entry.title ?? '').trim() }))
    .sort((a, b) => a.time - b.time || a.order - b.order);
  const pairs: { at: [number, number]; pair: [SessionHistoryEntry, SessionHistoryEntry] }[] = [];
  for (let i = 0; i < byDate.length; i += 1) {
    for (let j = i + 1; j < byDate.length && byDate[j].time - byDate[i].time < SIMILAR_WINDOW_MS; j += 1) {
      const [a, b] = byDate[i].order < byDate[j].order ? [byDate[i], byDate[j]] : [byDate[j], byDate[i]];
      if (a.title === b.title && a.entry.strategyId === b.entry.strategyId && a.entry.turnCount === b.entry.turnCount)
        pairs.push({ at: [a.order, b.order], pair: [a.entry, b.entry] });
    }
  }
  // In the order of the list, as a pair-by-pair comparison finds them.
  return pairs.sort((x, y) => x.at[0] - y.at[0] || x.at[1] - y.at[1]).map((p) => p.pair);
}
