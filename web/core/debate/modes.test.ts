import { describe, expect, it } from 'vitest';
import {
  debateModeDivergence,
  debateModeFromDivergence,
  debateModeIconUrl,
  normalizeDebateMode,
  normalizeSynthesisMode,
  offeredSynthesisModes,
  routerLevelFromDivergence,
  synthesisModeIconUrl,
} from './modes';
import {
  clampTemperature,
  fixedTemperatureForModel,
  maxTemperatureForModel,
  mergeSynthesisGenerationParams,
  modelGenerationDefaults,
  resolveModelGenerationParams,
  resolveSynthesisGenerationParams,
  synthesisFixedTemperature,
  synthesisTemperatureForField,
  temperatureFromInput,
} from './generationParams';
import { anonymizedModelAlias, buildModelAliasMap, modelAliasLabel, modelLabelWithAlias } from './modelAliases';
import { countDebateTurns, isDisplayableSynthesisPseudoTurn } from './synthesisTurn';
import modelTexts from '@i18n/resources/models';
import { SUPPORTED_LANGUAGES } from '@i18n/languages';

describe('debate modes', () => {
  it.each([
    [0, 'convergent', 'CONSENSUS'],
    [0.125, 'convergent', 'CONSENSUS'],
    [0.1251, 'constructive', 'COOPERATIVE'],
    [0.375, 'constructive', 'COOPERATIVE'],
    [0.5, 'balanced', 'MODERATE_CRITIC'],
    [0.625, 'balanced', 'MODERATE_CRITIC'],
    [0.875, 'critical', 'COMBATIVE'],
    [0.9, 'refutative', 'REFUTATIVE'],
  ])('divergence %s -> %s / %s', (d, mode, level) => {
    expect(debateModeFromDivergence(d)).toBe(mode);
    expect(routerLevelFromDivergence(d)).toBe(level);
  });

  it.each([
    ['critical', 'critical'],
    ['Critical', 'balanced'],
    ['', 'balanced'],
    [undefined, 'balanced'],
    ['toString', 'balanced'],
  ])('normalises %s to %s', (value, mode) => {
    expect(normalizeDebateMode(value)).toBe(mode);
  });

  it('divergence and icons', () => {
    expect(debateModeDivergence('constructive')).toBe(0.25);
    expect(debateModeDivergence('nope')).toBeUndefined();
    expect(debateModeIconUrl('nope')).toBe('/balanced.svg');
    expect(debateModeIconUrl('refutative')).toBe('/refutative.svg');
  });
});

describe('analysis modes', () => {
  it.each([
    [undefined, '/synthese_analyse.svg'],
    ['orientation', '/synthese_analyse.svg'],
    ['hasOwnProperty', '/synthese_analyse.svg'],
    ['archaeology', '/critical-archaeology.svg'],
  ])('icon of %s', (mode, url) => {
    expect(synthesisModeIconUrl(mode)).toBe(url);
  });

  it('replaces a stored default outside the offered list', () => {
    expect(normalizeSynthesisMode('orientation')).toBe('balanced');
    expect(normalizeSynthesisMode('prospective')).toBe('prospective');
  });
});

describe('generation parameters', () => {
  it.each([
    ['gemini-3-flash', 'refutative', { temperature: 1, topP: 0.95, thinkingLevel: 'HIGH' }],
    ['gemini-3-flash', 'constructive', { temperature: 1, topP: 0.95, thinkingLevel: 'LOW' }],
    ['gemini-3-flash-preview', 'critical', { temperature: 0.3 }],
    ['gpt-4o-mini', 'refutative', { temperature: 0.15 }],
    ['jamba-mini', 'convergent', { temperature: 0.9, topP: 1 }],
    ['synced-model', 'balanced', { temperature: 0.5 }],
  ] as const)('%s in %s', (model, mode, expected) => {
    expect(resolveModelGenerationParams(model, mode)).toEqual(expected);
  });

  it('an override replaces the entry whole and only for its mode', () => {
    const overrides = { 'gemini-2.5-pro': { critical: { temperature: 0.9 } } };
    expect(resolveModelGenerationParams('gemini-2.5-pro', 'critical', overrides)).toEqual({ temperature: 0.9 });
    expect(resolveModelGenerationParams('gemini-2.5-pro', 'balanced', overrides)).toEqual({
      temperature: 0.5,
      topP: 0.95,
    });
    expect(Object.isFrozen(modelGenerationDefaults.default.balanced)).toBe(true);
  });

  it('analysis temperatures resolve and copy', () => {
    expect(resolveSynthesisGenerationParams('x', 'orientation')).toEqual({ temperature: 0.45 });
    expect(resolveSynthesisGenerationParams('x', 'unknown')).toEqual({});
    expect(resolveSynthesisGenerationParams('gemini-3-flash', 'meta')).toEqual({ temperature: 1 });
    const copy = resolveSynthesisGenerationParams('x', 'meta');
    copy.temperature = 2;
    expect(resolveSynthesisGenerationParams('x', 'meta')).toEqual({ temperature: 0.4 });
  });

  it('merges session over global per mode', () => {
    const global = {
      m: { meta: { temperature: 0.1 }, balanced: { temperature: 0.2 } },
      g: { meta: { temperature: 0.3 } },
    };
    const session = { m: { meta: { temperature: 0.9 } }, s: { emergent: { temperature: 0.6 } } };
    expect(mergeSynthesisGenerationParams(global, session)).toEqual({
      m: { meta: { temperature: 0.9 }, balanced: { temperature: 0.2 } },
      g: { meta: { temperature: 0.3 } },
      s: { emergent: { temperature: 0.6 } },
    });
    expect(mergeSynthesisGenerationParams(undefined, null)).toEqual({});
  });

  it.each<[string, number | undefined, number | undefined, number]>([
    ['grok-4', 0.7, 0.7, 2],
    ['command-r', 0.7, 0.7, 2],
    ['gpt-5.5', 1, 1, 2],
    ['claude-opus-4-7', 1, 1, 1],
    ['claude-sonnet-4-6', undefined, 1, 1],
    ['claude-3-haiku', undefined, undefined, 1],
    ['mistral-large-latest', undefined, undefined, 0.7],
    ['magistral-small-latest', undefined, undefined, 0.7],
    ['gpt-4o', undefined, undefined, 2],
    ['', undefined, undefined, 2],
  ])('temperature rules of %s', (model, fixed, synthesisFixed, max) => {
    expect(fixedTemperatureForModel(model)).toBe(fixed);
    expect(synthesisFixedTemperature(model)).toBe(synthesisFixed);
    expect(maxTemperatureForModel(model)).toBe(max);
  });

  it.each<[string, number | undefined, number | undefined]>([
    ['mistral-large-latest', 1.2, 0.7],
    ['mistral-large-latest', -1, 0],
    ['gpt-4o', 1.5, 1.5],
    ['gpt-4o', undefined, undefined],
    ['gpt-4o', Number.NaN, Number.NaN],
  ])('clamps %s %s', (model, value, expected) => {
    expect(clampTemperature(model, value)).toBe(expected);
  });

  it.each([
    ['', 0.4, 0.4],
    ['   ', 0.4, 0.4],
    ['abc', 0.4, 0.4],
    ['-', 0.4, 0.4],
    ['0,5', 0.4, 0.5],
    ['1.2', 0.4, 0.7],
    ['0', 0.4, 0],
  ])('typed %j keeps a number (was %s)', (raw, current, expected) => {
    expect(temperatureFromInput('mistral-small-latest', raw, current)).toBe(expected);
  });

  it('shows the analysis temperature of a field', () => {
    expect(synthesisTemperatureForField('claude-sonnet-4-6', 'meta')).toEqual({ value: 1, locked: true });
    const global = { 'gpt-4o': { meta: { temperature: 1.8 } } };
    expect(
      synthesisTemperatureForField('gpt-4o', 'meta', global, { 'gpt-4o': { meta: { temperature: 0.2 } } }),
    ).toEqual({ value: 0.2, locked: false });
    expect(
      synthesisTemperatureForField('mistral-large-latest', 'meta', {
        'mistral-large-latest': { meta: { temperature: 1.8 } },
      }),
    ).toEqual({ value: 0.7, locked: false });
  });
});

describe('aliases', () => {
  const selected = ['m1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7'];
  const t = (key: string, o?: Record<string, unknown>) =>
    key.endsWith('modelAlias') ? `Model ${o?.letter}` : `Model ${o?.number}`;

  it('gives letters to the first six models and numbers after', () => {
    expect(buildModelAliasMap(selected)).toMatchObject({ m1: 'Modèle A', m6: 'Modèle F', m7: 'Modèle 7' });
    expect(modelAliasLabel('m2', selected, t)).toBe('Model B');
    expect(modelAliasLabel('m7', selected, t)).toBe('Model 7');
    expect(modelAliasLabel('other', selected, t)).toBe('');
  });

  it('labels with the alias only when anonymised and selected', () => {
    expect(anonymizedModelAlias('m1', selected, false, t)).toBeUndefined();
    expect(anonymizedModelAlias('x', selected, true, t)).toBeUndefined();
    expect(modelLabelWithAlias('gpt-4o', ['gpt-4o'], true, [], t)).toBe('Model A: GPT-4o');
    expect(modelLabelWithAlias('gpt-4o', ['gpt-4o'], false, [], t)).toBe('GPT-4o');
  });
});

describe('analysis pseudo-turns', () => {
  const synthesis = (params: Record<string, unknown>) => ({
    strategy_params: { action: 'generate_synthesis', ...params },
  });

  it('are never counted and shown only with text and model', () => {
    const turns = [{ strategy_params: { action: 'initial' } }, synthesis({ synthesis_text: 'x' }), {}];
    expect(countDebateTurns(turns)).toBe(2);
    expect(isDisplayableSynthesisPseudoTurn(synthesis({ synthesis_text: 'x' }))).toBe(false);
    expect(isDisplayableSynthesisPseudoTurn(synthesis({ synthesis_text: 'x', synthesis_model_id: 'm' }))).toBe(true);
  });
});

describe('mode labels of the strategy views', () => {
  it.each(SUPPORTED_LANGUAGES)(
    '%s: the views name the offered modes like the mode list, "default" for none',
    (language) => {
      const texts = modelTexts[language] as unknown as {
        orchestration: { synthesisMode: Record<string, string> };
        errors: { apiKeysMissing: string };
        strategies: Record<string, { view: { synthesisModes: Record<string, string> } }>;
      };
      const names = texts.orchestration.synthesisMode;
      for (const view of ['crossDialogue', 'crossDialogueAdaptive']) {
        const labels = texts.strategies[view].view.synthesisModes;
        expect(Object.keys(labels).sort()).toEqual([...offeredSynthesisModes, 'default'].sort());
        for (const mode of offeredSynthesisModes) expect(labels[mode]).toBe(names[mode]);
        expect(labels.default).toBeTruthy();
      }
      expect(texts.errors.apiKeysMissing).toContain('{{keys}}');
    },
  );
});
