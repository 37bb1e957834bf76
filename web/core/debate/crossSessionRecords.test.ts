import { describe, expect, it } from 'vitest';
import type { Turn } from '@core/service/types';
import { adaptiveVariant, plainVariant, type CrossConfig, type CrossVariant } from './crossDialogue';
import { buildCrossSnapshot, loadCrossSnapshot, mergeAnalyses, type SnapshotInput } from './crossSessionRecords';
import { emptyCumulativeMetrics } from './turnMetrics';

function turn(index: number, analysis?: { id?: string; mode?: string; at: string }): Turn {
  return {
    turn_index: index,
    turn_id: `t${index}`,
    strategy_params: analysis
      ? {
          action: 'generate_synthesis',
          synthesis_model_id: 'gpt-4o',
          synthesis_text: 'text',
          synthesis_id: analysis.id,
          synthesis_mode: analysis.mode,
          synthesis_timestamp: analysis.at,
          synthesis_number: 1,
        }
      : { action: 'continue' },
    cycles: [],
  };
}

const config: CrossConfig = {
  selectedModels: ['a', 'b'],
  systemPrompts: {},
  maxInputTokensPerModel: 8000,
  maxOutputTokensPerModel: 1000,
  initialPrompt: 'x'.repeat(80),
  summaryModelId: null,
  enableSummary: true,
  maxSummaryTokens: 1500,
  debateMode: 'critical',
  anonymizationEnabled: false,
  synthesisAnonymizationEnabled: false,
};

function input(variant: CrossVariant, patch: Partial<SnapshotInput> = {}): SnapshotInput {
  return {
    variant,
    sessionId: 's',
    turns: [turn(0), turn(1), turn(2, { id: 'x', at: '2026-01-01T00:00:00Z' })],
    config,
    storeMetrics: { ...emptyCumulativeMetrics(), cost_eur_cumulative: 0.5 },
    adaptiveMetrics: null,
    formDebateMode: 'balanced',
    generationOverrides: { a: { critical: { temperature: 0 } } },
    sessionSynthesisParams: {},
    strategyState: null,
    purpose: 'save',
    defaultTitle: 'Untitled',
    now: () => '2026-02-02T00:00:00.000Z',
    ...patch,
  };
}

describe('buildCrossSnapshot', () => {
  it.each<[string, SnapshotInput, Record<string, unknown>]>([
    [
      'adaptive: title cut to 70, mode and overrides kept, numbered analyses',
      input(adaptiveVariant),
      {
        title: 'x'.repeat(70),
        strategyId: 'cross_dialogue_adaptive',
        turnCount: 2,
        createdAt: '2026-02-02T00:00:00.000Z',
      },
    ],
    [
      'an empty subject gives the default title',
      input(adaptiveVariant, { config: { ...config, initialPrompt: '' } }),
      { title: 'Untitled' },
    ],
    ['plain: balanced, the store cost', input(plainVariant), { strategyId: 'cross_dialogue', cost_total: 0.5 }],
    [
      'the creation time of the saved snapshot stays',
      input(adaptiveVariant, { previous: { createdAt: '2025-05-05T00:00:00.000Z' } as never }),
      { createdAt: '2025-05-05T00:00:00.000Z', updatedAt: '2026-02-02T00:00:00.000Z' },
    ],
  ])('%s', (_case, given, expected) => {
    expect(buildCrossSnapshot(given)).toMatchObject(expected);
  });

  it('stores the debate mode and overrides in the adaptive configuration only', () => {
    expect(buildCrossSnapshot(input(adaptiveVariant)).config).toMatchObject({
      debateMode: 'critical',
      modelGenerationParams: { a: { critical: { temperature: 0 } } },
    });
    const plain = buildCrossSnapshot(input(plainVariant)).config;
    expect(plain.debateMode).toBe('balanced');
    expect(plain.modelGenerationParams).toBeUndefined();
    expect(buildCrossSnapshot(input(adaptiveVariant)).syntheses?.[0].synthesis_number).toBe(1);
    expect(buildCrossSnapshot(input(plainVariant)).syntheses?.[0].synthesis_number).toBeUndefined();
  });

  it('a saved session reads back with its configuration', () => {
    const loaded = loadCrossSnapshot(adaptiveVariant, buildCrossSnapshot(input(adaptiveVariant)));
    expect(loaded.config).toMatchObject({
      selectedModels: ['a', 'b'],
      debateMode: 'critical',
      maxInputTokensPerModel: 8000,
    });
    expect(loaded.generationOverrides).toEqual({ a: { critical: { temperature: 0 } } });
    expect(loaded.turns).toHaveLength(3);
  });
});

describe('mergeAnalyses', () => {
  it('keys by id, else mode and time; the newer record replaces; oldest first', () => {
    const list = mergeAnalyses(
      [{ model_id: 'old', synthesis_text: '', timestamp: '2026-01-03T00:00:00Z', turn_index: 0, synthesis_id: 'x' }],
      [
        turn(1, { id: 'x', at: '2026-01-03T00:00:00Z' }),
        turn(2, { mode: 'meta', at: '2026-01-01T00:00:00Z' }),
        turn(3),
      ],
    );
    expect(list.map((r) => [r.model_id, r.synthesis_id ?? r.synthesis_mode])).toEqual([
      ['gpt-4o', 'meta'],
      ['gpt-4o', 'x'],
    ]);
  });
});
