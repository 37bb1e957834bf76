// The one form in which a session leaves the program: the debate mode resolved,
// the numeric legacy fields moved aside.
import { debateModeFromDivergence, isDebateMode, type DebateMode } from '@core/debate/modes';
import type { SessionSnapshot } from '@core/sessions/types';

export const SNAPSHOT_SCHEMA_VERSION = 2;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A known mode as it is; else a finite divergence, clamped to 0..1, mapped to its mode; else "balanced". */
export function resolveDebateMode(mode: unknown, divergence: unknown): DebateMode {
  if (isDebateMode(mode)) return mode;
  if (typeof divergence === 'number' && Number.isFinite(divergence)) {
    return debateModeFromDivergence(Math.min(1, Math.max(0, divergence)));
  }
  return 'balanced';
}

export interface NormalizeOptions {
  preserveLegacy?: boolean;
}

export type NormalizedSnapshot = SessionSnapshot & {
  schemaVersion: number;
  legacy?: Record<string, unknown> & { config?: Record<string, unknown> };
};

export function normalizeSnapshotForExport(
  snapshot: SessionSnapshot,
  options: NormalizeOptions = {},
): NormalizedSnapshot {
  const config = isObject(snapshot?.config) ? snapshot.config : {};
  const legacyFields: Record<string, unknown> = {};
  if (typeof config.divergenceLevel === 'number' && Number.isFinite(config.divergenceLevel)) {
    legacyFields.divergenceLevel = config.divergenceLevel;
  }
  if (Object.hasOwn(config, 'adaptiveMetrics')) legacyFields.adaptiveMetrics = config.adaptiveMetrics;

  const { divergenceLevel: _d, adaptiveMetrics: _a, ...rest } = config;
  const result: NormalizedSnapshot = {
    ...snapshot,
    schemaVersion: SNAPSHOT_SCHEMA_VERSION,
    config: { ...rest, debateMode: resolveDebateMode(config.debateMode, config.divergenceLevel) },
  };
  if (options.preserveLegacy && Object.keys(legacyFields).length > 0) {
    const previous = (snapshot as { legacy?: unknown }).legacy;
    const legacy = isObject(previous) ? previous : {};
    const legacyConfig = isObject(legacy.config) ? legacy.config : {};
    result.legacy = { ...legacy, config: { ...legacyConfig, ...legacyFields } };
  }
  return result;
}
