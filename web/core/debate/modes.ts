// Debate and analysis mode vocabularies. Pure data and functions.

export const debateModes = Object.freeze(['convergent', 'constructive', 'balanced', 'critical', 'refutative'] as const);

export type DebateMode = (typeof debateModes)[number];

export const DEFAULT_DEBATE_MODE: DebateMode = 'balanced';

export const debateModeDivergenceTable: Readonly<Record<DebateMode, number>> = Object.freeze({
  convergent: 0,
  constructive: 0.25,
  balanced: 0.5,
  critical: 0.75,
  refutative: 1,
});

export const debateModeIcons: Readonly<Record<DebateMode, string>> = Object.freeze({
  convergent: '/convergent.svg',
  constructive: '/constructive.svg',
  balanced: '/balanced.svg',
  critical: '/critical.svg',
  refutative: '/refutative.svg',
});

export const debateModeLabelKeys: Readonly<Record<DebateMode, string>> = Object.freeze({
  convergent: 'strategies:debateMode.convergent',
  constructive: 'strategies:debateMode.constructive',
  balanced: 'strategies:debateMode.balanced',
  critical: 'strategies:debateMode.critical',
  refutative: 'strategies:debateMode.refutative',
});

export function isDebateMode(value: unknown): value is DebateMode {
  return typeof value === 'string' && (debateModes as readonly string[]).includes(value);
}

export function normalizeDebateMode(value: unknown): DebateMode {
  return isDebateMode(value) ? value : DEFAULT_DEBATE_MODE;
}

export function debateModeDivergence(mode: string | null | undefined): number | undefined {
  return isDebateMode(mode) ? debateModeDivergenceTable[mode] : undefined;
}

export function debateModeIconUrl(mode: string | null | undefined): string {
  return debateModeIcons[normalizeDebateMode(mode)];
}

// Upper bounds are the midpoints between the divergence values, inclusive.
const divergenceBounds = [0.125, 0.375, 0.625, 0.875] as const;

function divergenceTier(divergence: number): 0 | 1 | 2 | 3 | 4 {
  for (let i = 0; i < divergenceBounds.length; i += 1) {
    if (divergence <= divergenceBounds[i]) return i as 0 | 1 | 2 | 3;
  }
  return 4;
}

export function debateModeFromDivergence(divergence: number): DebateMode {
  return debateModes[divergenceTier(divergence)];
}

export const routerLevels = Object.freeze([
  'CONSENSUS',
  'COOPERATIVE',
  'MODERATE_CRITIC',
  'COMBATIVE',
  'REFUTATIVE',
] as const);

export type RouterLevel = (typeof routerLevels)[number];

export function routerLevelFromDivergence(divergence: number): RouterLevel {
  return routerLevels[divergenceTier(divergence)];
}

// Analysis modes. "orientation" exists only in the temperature tables.
export const synthesisModes = Object.freeze([
  'meta',
  'balanced',
  'emergent',
  'disagreements',
  'archaeology',
  'prospective',
  'argumentative_evaluation',
  'orientation',
] as const);

export type SynthesisMode = (typeof synthesisModes)[number];

export const offeredSynthesisModes: readonly SynthesisMode[] = Object.freeze([
  'meta',
  'balanced',
  'emergent',
  'disagreements',
  'archaeology',
  'prospective',
  'argumentative_evaluation',
]);

export const DEFAULT_SYNTHESIS_MODE: SynthesisMode = 'balanced';

/** Option value of the separator line in the analysis mode selects. */
export const SYNTHESIS_SEPARATOR_VALUE = '__synthesis_separator__';

/** The mode select shows the separator between these two modes. */
export const SYNTHESIS_SEPARATOR_AFTER: SynthesisMode = 'prospective';

export const editableSynthesisModes: readonly SynthesisMode[] = Object.freeze([
  'disagreements',
  'balanced',
  'meta',
  'archaeology',
  'emergent',
  'prospective',
]);

export function isOfferedSynthesisMode(value: unknown): value is SynthesisMode {
  return typeof value === 'string' && (offeredSynthesisModes as readonly string[]).includes(value);
}

/** A stored default analysis mode outside the offered list falls back to "balanced". */
export function normalizeSynthesisMode(value: unknown): SynthesisMode {
  return isOfferedSynthesisMode(value) ? value : DEFAULT_SYNTHESIS_MODE;
}

export function synthesisModeNameKey(mode: SynthesisMode): string {
  return `orchestration:synthesisMode.${mode}`;
}

export function synthesisModeDescriptionKey(mode: SynthesisMode): string {
  return `orchestration:synthesisMode.${mode}Desc`;
}

const synthesisModeIcons: Readonly<Partial<Record<SynthesisMode, string>>> = Object.freeze({
  meta: '/meta_analysis.svg',
  balanced: '/integrative_synthesis.svg',
  emergent: '/emergence_analysis.svg',
  disagreements: '/tension_mapping.svg',
  archaeology: '/critical-archaeology.svg',
  prospective: '/horizon_of_possibilities.svg',
  argumentative_evaluation: '/argumentative_evaluation.svg',
});

export const SYNTHESIS_FALLBACK_ICON = '/synthese_analyse.svg';

export function synthesisModeIconUrl(mode: string | null | undefined): string {
  if (mode && Object.hasOwn(synthesisModeIcons, mode)) {
    return synthesisModeIcons[mode as SynthesisMode] ?? SYNTHESIS_FALLBACK_ICON;
  }
  return SYNTHESIS_FALLBACK_ICON;
}

export const synthesisModeDefaultTemperatures: Readonly<Record<SynthesisMode, Readonly<{ temperature: number }>>> =
  Object.freeze({
    meta: Object.freeze({ temperature: 0.4 }),
    balanced: Object.freeze({ temperature: 0.4 }),
    emergent: Object.freeze({ temperature: 0.55 }),
    disagreements: Object.freeze({ temperature: 0.3 }),
    archaeology: Object.freeze({ temperature: 0.5 }),
    prospective: Object.freeze({ temperature: 0.65 }),
    argumentative_evaluation: Object.freeze({ temperature: 0.35 }),
    orientation: Object.freeze({ temperature: 0.45 }),
  });
