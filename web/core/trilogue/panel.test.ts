import {
  buildTrilogueLaunchRequest,
  checkTrilogueLaunch,
  editSlot,
  fieldFromInput,
  triloguePanelBounds,
  type TriloguePanelForm,
} from './panel';

const ctx = { sessionId: 's1', locale: 'en-US', useWebSearch: true, apiKeys: { openai: 'k' } };

function form(patch: Partial<TriloguePanelForm> = {}): TriloguePanelForm {
  return {
    selectedModels: ['a', 'b', 'c'],
    subject: '  A subject  ',
    maxInputTokens: 3000,
    maxOutputTokens: 1000,
    enableSummary: true,
    summaryModelId: null,
    maxSummaryTokens: 1500,
    debateMode: 'critical',
    adaptiveTemperature: true,
    generationParams: {},
    ...patch,
  };
}

describe('panel fields', () => {
  test.each([
    ['plain', 'summaryTokens', 'abc', 800],
    ['plain', 'summaryTokens', '5000', 2000],
    ['plain', 'summaryTokens', '100', 300],
    ['adaptive', 'summaryTokens', 'abc', 1500],
    ['adaptive', 'summaryTokens', '5000', 4000],
    ['adaptive', 'summaryTokens', '100', 800],
    ['plain', 'inputTokens', '0', 3000],
    ['plain', 'inputTokens', 'text', 3000],
    ['plain', 'inputTokens', '15000', 15000],
    ['adaptive', 'inputTokens', '0', 8000],
    ['adaptive', 'inputTokens', '15000', 10000],
    ['plain', 'outputTokens', '', 1000],
  ] as const)('%s %s: %j gives %d', (variant, field, raw, expected) => {
    expect(fieldFromInput(raw, triloguePanelBounds[variant][field])).toBe(expected);
  });

  test.each([
    ['a choice in C with A and B empty goes to A', [null, null, null], 2, 'x', ['x']],
    ['clearing B closes the list up', ['a', 'b', 'c'], 1, null, ['a', 'c']],
    ['replacing A keeps the order', ['a', 'b', 'c'], 0, 'z', ['z', 'b', 'c']],
  ] as const)('%s', (_name, slots, position, value, expected) => {
    expect(editSlot(slots, position, value)).toEqual(expected);
  });
});

describe('launch checks', () => {
  const catalogue = [
    { id: 'a', enabled: true },
    { id: 'b', enabled: false },
  ];
  test.each([
    [
      'plain',
      form({ selectedModels: ['a', 'b'] }),
      { key: 'strategies:crossTrilogue.view.errors.exactlyThreeModelsRequired' },
    ],
    [
      'adaptive',
      form({ selectedModels: ['a'] }),
      { key: 'strategies:crossTrilogueAdaptive.view.errors.exactlyThreeModelsRequired' },
    ],
    ['plain', form({ subject: '   ' }), { key: 'strategies:crossDialogue.view.errors.emptyInitialPrompt' }],
    ['plain', form(), null],
    [
      'adaptive',
      form(),
      {
        text: 'Les modèles suivants ne sont pas disponibles : b (désactivé), c (introuvable). Vérifiez vos clés API et réessayez.',
      },
    ],
  ] as const)('%s %#', (variant, f, expected) => {
    expect(checkTrilogueLaunch(variant, f, catalogue)).toEqual(expected);
  });
});

describe('first request', () => {
  test('plain: the subject trimmed, ten cycles, summary every two turns', () => {
    const request = buildTrilogueLaunchRequest('plain', form(), ctx, 'sum-default');
    expect(request).toMatchObject({
      session_id: 's1',
      user_message: 'A subject',
      strategy_id: 'cross_trilogue',
      max_cycles: 10,
      profile_id: null,
      local_budget_tokens: null,
      orchestration_config: null,
      target_message_id: null,
      api_keys: { openai: 'k' },
      locale: 'en-US',
      use_web_search: true,
    });
    expect(request.strategy_params).toEqual({
      action: 'initial',
      selected_models: ['a', 'b', 'c'],
      system_prompts: {},
      anonymize_in_synthesis: false,
      max_input_tokens_per_model: 3000,
      max_output_tokens_per_model: 1000,
      enable_summary: true,
      summary_model_id: 'sum-default',
      summary_every_n_turns: 2,
      max_summary_tokens: 1500,
    });
  });

  test.each([
    [
      'summary off',
      form({ enableSummary: false, summaryModelId: 'x' }),
      'd',
      { enable_summary: false, summary_model_id: '', summary_every_n_turns: 0 },
    ],
    ['no default summary model', form(), null, { enable_summary: true, summary_model_id: '' }],
    ['a chosen summary model', form({ summaryModelId: 'mine' }), 'd', { summary_model_id: 'mine' }],
  ])('plain, %s', (_name, f, fallback, expected) => {
    expect(buildTrilogueLaunchRequest('plain', f, ctx, fallback).strategy_params).toMatchObject(expected);
  });

  test('adaptive: one cycle, the offered debate mode and summary settings reach the request', () => {
    const table = { a: { critical: { temperature: 0.4 } } };
    const request = buildTrilogueLaunchRequest(
      'adaptive',
      form({ generationParams: table, maxInputTokens: 8000 }),
      ctx,
      'sum-default',
    );
    expect(request.max_cycles).toBe(1);
    expect(request.strategy_id).toBe('cross_trilogue_adaptive');
    expect(request.strategy_params).toMatchObject({
      action: 'initial',
      max_input_tokens_per_model: 8000,
      debate_mode: 'critical',
      enable_summary: true,
      // The panel shows the default summary model when none is chosen; that is the one sent.
      summary_model_id: 'sum-default',
      max_summary_tokens: 1500,
      model_generation_params: table,
    });
    expect(request.strategy_params).not.toHaveProperty('router_auto_adjust_enabled');
    const off = buildTrilogueLaunchRequest(
      'adaptive',
      form({ generationParams: table, adaptiveTemperature: false }),
      ctx,
      null,
    );
    expect(off.strategy_params).not.toHaveProperty('model_generation_params');
  });
});
