import type { ModelEntry } from '@core/models/catalogue';
import { describe, expect, it } from 'vitest';
import {
  adaptiveVariant,
  buildAnalysisRequest,
  buildContinueRequest,
  buildLaunchRequest,
  checkLaunch,
  clampTokenLimit,
  configFromForm,
  modelSyncSummary,
  plainVariant,
  strategyStateOfResult,
  summaryTokensFromInput,
  temperatureCellFromInput,
  tokenLimitFromInput,
  type CrossConfig,
  type CrossForm,
  type RequestContext,
} from './crossDialogue';

const catalogue = [
  { id: 'gpt-4o', enabled: true },
  { id: 'claude-opus-4-8', enabled: true },
  { id: 'grok-3', enabled: false },
];

function form(patch: Partial<CrossForm> = {}): CrossForm {
  return {
    selectedModels: ['gpt-4o', 'claude-opus-4-8'],
    systemPrompts: { 'gpt-4o': 'Be brief.' },
    maxInputTokens: 8000,
    maxOutputTokens: 1000,
    continueMaxInput: 3000,
    continueMaxOutput: 1000,
    subject: '  Is a hot dog a sandwich?  ',
    summaryModelId: null,
    enableSummary: true,
    maxSummaryTokens: 1500,
    debateMode: 'critical',
    adaptiveTemperature: true,
    generationOverrides: {},
    routerAutoAdjust: false,
    anonymization: false,
    analysisModelId: 'gpt-4o',
    analysisMode: 'meta',
    sessionSynthesisParams: {},
    intervention: '',
    focusOnly: false,
    ...patch,
  };
}

const ctx: RequestContext = { sessionId: 's-1', locale: 'en-US', useWebSearch: false, apiKeys: { openai: 'k' } };

const config: CrossConfig = { ...configFromForm(adaptiveVariant, form()), anonymizationEnabled: false };

describe('checkLaunch', () => {
  it.each<[string, string, string[], unknown]>([
    [
      'blank subject',
      '   ',
      ['gpt-4o', 'claude-opus-4-8'],
      { key: 'strategies:crossDialogue.view.errors.emptyInitialPrompt' },
    ],
    ['one model', 'x', ['gpt-4o'], { key: 'strategies:crossDialogue.view.errors.minTwoModelsRequired' }],
    [
      'unknown and disabled ids',
      'x',
      ['gpt-4o', 'nope', 'grok-3'],
      {
        key: 'strategies:crossDialogue.view.errors.modelsNotAvailable',
        models: 'nope (introuvable), grok-3 (désactivé)',
      },
    ],
    ['all good', 'x', ['gpt-4o', 'claude-opus-4-8'], null],
  ])('%s', (_case, subject, models, expected) => {
    expect(checkLaunch(subject, models, catalogue)).toEqual(expected);
  });
});

describe('field bounds', () => {
  it.each<[string, number, number]>([
    ['0', 3000, 3000],
    ['abc', 2000, 2000],
    ['20000', 3000, 10000],
    ['-5', 3000, 1],
    ['4500', 3000, 4500],
  ])('token limit %s (fallback %d) gives %d', (raw, fallback, expected) => {
    expect(tokenLimitFromInput(raw, fallback)).toBe(expected);
  });

  it.each<[string, number]>([
    ['5000', 2000],
    ['abc', 800],
    ['0', 800],
    ['100', 300],
    ['1200', 1200],
  ])('summary tokens %s gives %d', (raw, expected) => {
    expect(summaryTokensFromInput(raw)).toBe(expected);
  });

  it.each<[string, number | undefined]>([
    ['', undefined],
    ['0', 0],
    ['0,4', 0.4],
    ['3', 2],
    ['x', undefined],
  ])('temperature cell %j gives %s', (raw, expected) => {
    expect(temperatureCellFromInput(raw, 0, 2)).toBe(expected);
  });

  it('clamps stored limits before they are sent', () => {
    expect(clampTokenLimit(50_000)).toBe(10_000);
    const request = buildLaunchRequest(adaptiveVariant, form({ maxInputTokens: 50_000, maxOutputTokens: 0 }), ctx);
    expect(request.strategy_params.max_input_tokens_per_model).toBe(10_000);
    expect(request.strategy_params.max_output_tokens_per_model).toBe(1);
  });
});

describe('request bodies', () => {
  const common = {
    session_id: 's-1',
    profile_id: null,
    local_budget_tokens: null,
    target_message_id: null,
    api_keys: { openai: 'k' },
    locale: 'en-US',
    use_web_search: false,
  };

  it.each([
    [
      'adaptive launch',
      buildLaunchRequest(
        adaptiveVariant,
        form({ generationOverrides: { 'gpt-4o': { critical: { temperature: 0 } } } }),
        ctx,
        {
          defaultSummaryModelId: 'gpt-4o-mini',
        },
      ),
      {
        ...common,
        user_message: 'Is a hot dog a sandwich?',
        strategy_id: 'cross_dialogue_adaptive',
        max_cycles: 10,
        orchestration_config: null,
        strategy_params: {
          action: 'initial',
          selected_models: ['gpt-4o', 'claude-opus-4-8'],
          system_prompts: { 'gpt-4o': 'Be brief.' },
          max_input_tokens_per_model: 8000,
          max_output_tokens_per_model: 1000,
          summary_model_id: 'gpt-4o-mini',
          enable_summary: true,
          max_summary_tokens: 1500,
          debate_mode: 'critical',
          model_generation_params: { 'gpt-4o': { critical: { temperature: 0 } } },
          router_auto_adjust_enabled: false,
          anonymize_in_synthesis: false,
        },
      },
    ],
    [
      'plain launch with anonymisation',
      buildLaunchRequest(
        plainVariant,
        form({ anonymization: true, maxSummaryTokens: 800, generationOverrides: { x: {} } }),
        ctx,
      ),
      {
        ...common,
        user_message: 'Is a hot dog a sandwich?',
        strategy_id: 'cross_dialogue',
        max_cycles: 10,
        orchestration_config: { inter_model_anonymization: 'on' },
        strategy_params: {
          action: 'initial',
          selected_models: ['gpt-4o', 'claude-opus-4-8'],
          system_prompts: { 'gpt-4o': 'Be brief.' },
          max_input_tokens_per_model: 8000,
          max_output_tokens_per_model: 1000,
          summary_model_id: '',
          enable_summary: true,
          max_summary_tokens: 800,
          debate_mode: 'balanced',
          model_aliases: { 'gpt-4o': 'Modèle A', 'claude-opus-4-8': 'Modèle B' },
          anonymize_in_synthesis: true,
        },
      },
    ],
    [
      'adaptive continue with intervention, focus and state',
      buildContinueRequest(
        adaptiveVariant,
        form({
          intervention: '  Talk about mustard. ',
          focusOnly: true,
          routerAutoAdjust: true,
          adaptiveTemperature: false,
          generationOverrides: { a: {} },
        }),
        { ...config, anonymizationEnabled: true },
        ctx,
        { cross_dialogue_adaptive: { global_summary: 'g' } },
        { storeSummaryModelId: 'deepseek-chat' },
      ),
      {
        ...common,
        user_message: null,
        strategy_id: 'cross_dialogue_adaptive',
        max_cycles: 10,
        orchestration_config: { inter_model_anonymization: 'on' },
        strategy_specific_state: { cross_dialogue_adaptive: { global_summary: 'g' } },
        strategy_params: {
          action: 'continue',
          max_input_tokens_per_model: 3000,
          max_output_tokens_per_model: 1000,
          summary_model_id: 'deepseek-chat',
          enable_summary: true,
          max_summary_tokens: 1500,
          debate_mode: 'critical',
          router_auto_adjust_enabled: true,
          model_aliases: { 'gpt-4o': 'Modèle A', 'claude-opus-4-8': 'Modèle B' },
          anonymize_in_synthesis: true,
          user_intervention: 'Talk about mustard.',
          intervention_focus_only: true,
        },
      },
    ],
    [
      'plain continue: blank intervention, no state, balanced',
      buildContinueRequest(
        plainVariant,
        form({ intervention: '   ', focusOnly: true, maxSummaryTokens: 0 }),
        { ...config, maxSummaryTokens: 0 },
        ctx,
        {
          x: 1,
        },
      ),
      {
        ...common,
        user_message: null,
        strategy_id: 'cross_dialogue',
        max_cycles: 10,
        orchestration_config: null,
        strategy_params: {
          action: 'continue',
          max_input_tokens_per_model: 3000,
          max_output_tokens_per_model: 1000,
          summary_model_id: '',
          enable_summary: true,
          max_summary_tokens: 800,
          debate_mode: 'balanced',
          anonymize_in_synthesis: false,
        },
      },
    ],
    [
      'adaptive analysis with merged temperatures',
      buildAnalysisRequest(
        adaptiveVariant,
        form({ analysisMode: 'emergent', sessionSynthesisParams: { 'gpt-4o': { emergent: { temperature: 0 } } } }),
        { ...config, anonymizationEnabled: true },
        ctx,
        { s: 1 },
        { 'gpt-4o': { meta: { temperature: 0.3 } } },
      ),
      {
        ...common,
        user_message: null,
        strategy_id: 'cross_dialogue_adaptive',
        max_cycles: 1,
        orchestration_config: null,
        strategy_specific_state: { s: 1 },
        strategy_params: {
          action: 'generate_synthesis',
          anonymize_in_synthesis: true,
          synthesis_model_id: 'gpt-4o',
          synthesis_mode: 'emergent',
          max_synthesis_tokens: 4000,
          synthesis_generation_params: { 'gpt-4o': { meta: { temperature: 0.3 }, emergent: { temperature: 0 } } },
        },
      },
    ],
    [
      'plain analysis',
      buildAnalysisRequest(plainVariant, form(), config, { ...ctx, apiKeys: null, locale: '' }, { s: 1 }, {}),
      {
        ...common,
        api_keys: null,
        locale: 'fr-FR',
        user_message: null,
        strategy_id: 'cross_dialogue',
        max_cycles: 1,
        orchestration_config: null,
        strategy_params: {
          action: 'generate_synthesis',
          anonymize_in_synthesis: false,
          synthesis_model_id: 'gpt-4o',
          synthesis_mode: 'meta',
          max_synthesis_tokens: 4000,
        },
      },
    ],
  ])('%s', (_case, request, expected) => {
    expect(request).toStrictEqual(expected);
  });

  it('keeps the field order of the contract', () => {
    const request = buildContinueRequest(adaptiveVariant, form(), config, ctx, { s: 1 });
    expect(Object.keys(request)).toEqual([
      'session_id',
      'user_message',
      'strategy_id',
      'profile_id',
      'strategy_params',
      'max_cycles',
      'local_budget_tokens',
      'orchestration_config',
      'target_message_id',
      'api_keys',
      'strategy_specific_state',
      'locale',
      'use_web_search',
    ]);
  });
});

describe('stream helpers', () => {
  it('takes the result state, else the first one in the steps', () => {
    const step = (state: unknown) => ({
      step_type: 'generate',
      executor: 'llm',
      model_ids: [],
      prompt_frame_id: null,
      output_payload: { strategy_specific_state: state } as never,
    });
    const turn = { cycles: [{ index: 0, steps: [step({}), step({ a: 1 }), step({ b: 2 })] }] };
    expect(strategyStateOfResult({ output_payload: { strategy_specific_state: { own: 1 } }, turn })).toEqual({
      own: 1,
    });
    expect(strategyStateOfResult({ output_payload: { strategy_specific_state: {} }, turn })).toEqual({ a: 1 });
    expect(strategyStateOfResult({ turn: { cycles: [] } })).toBeUndefined();
  });
});

describe('modelSyncSummary', () => {
  const word = (kind: string, count: number) => (count === 1 ? `${kind}(1)` : kind);
  it.each<[string, { id: string; enabled: boolean; provider: string }[], string]>([
    ['nothing listed', [], ''],
    [
      'counts per provider',
      [
        { id: 'gpt-4o', enabled: true, provider: 'openai' },
        { id: 'gpt-5.5', enabled: true, provider: 'openai' },
        { id: 'gpt-4-turbo', enabled: false, provider: 'openai' },
        { id: 'mistral-tiny', enabled: true, provider: 'mistral' },
      ],
      'OpenAI: 2 available, 1 new(1), 1 unavailable(1) • Mistral: 1 available(1)',
    ],
    [
      // Providers keep their own spelling; an unknown one is capitalised.
      'provider names',
      [
        { id: 'grok-4', enabled: true, provider: 'xai' },
        { id: 'deepseek-chat', enabled: false, provider: 'deepseek' },
        { id: 'jamba-large', enabled: true, provider: 'ai21' },
        { id: 'other-model', enabled: true, provider: 'acme' },
      ],
      'xAI: 1 available(1), 1 new(1) • DeepSeek: 0 available, 1 unavailable(1) • AI21: 1 available(1), 1 new(1) • Acme: 1 available(1), 1 new(1)',
    ],
  ])('%s', (_case, after, expected) => {
    expect(
      modelSyncSummary(
        [
          { id: 'gpt-4o', enabled: true },
          { id: 'mistral-tiny', enabled: true },
        ],
        after as { id: string; enabled: boolean; provider: ModelEntry['provider'] }[],
        word,
      ),
    ).toBe(expected);
  });
});
