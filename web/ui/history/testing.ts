// Test helpers of the history panel: a stored session's entry, and the panel's props.
import { vi } from 'vitest';
import type { SessionSnapshot } from '@core/sessions/types';

/** Session `i`, dated `i` days after 1 January 2026, with no turns. */
export function entry(i: number, extra: Partial<SessionSnapshot> = {}): SessionSnapshot {
  const at = new Date(Date.UTC(2026, 0, i + 1)).toISOString();
  return {
    id: `s${i}`,
    title: `Session ${i}`,
    createdAt: at,
    updatedAt: at,
    strategyId: 'cross_dialogue',
    turnCount: 2,
    turns: [],
    config: {},
    tokens_total: 1234,
    tokens_in: 0,
    tokens_out: 0,
    cost_total: 0.5,
    latency_total: 0,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    ...extra,
  };
}

export const props = () => ({ selectedSessionId: null, onSelectSession: vi.fn(), onLoadSession: vi.fn() });
