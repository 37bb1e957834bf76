import { describe, expect, it } from 'vitest';
import type { RestoreSessionResponse, Turn } from '@core/service/types';
import type { SessionSnapshot } from '@core/sessions/types';
import { mayStart, type Activity, type SessionAction } from './activity';
import { perModelFigures, sessionTotals } from './metrics';
import { settleResult } from './results';
import { saveFailureOf, sessionTitle, withSessionTotals } from './saving';
import { isLostStateError, serviceHoldsSession } from './service';

const answered = (model: string, output: Record<string, unknown>) => [
  {
    index: 0,
    steps: [
      {
        step_type: 'generate',
        executor: 'llm',
        model_ids: [model],
        prompt_frame_id: null,
        output_payload: { outputs: [{ model_id: model, ...output }] },
      },
    ],
  },
];
const turn = (index: number, tokens = 100, cost = 0.1): Turn => ({
  turn_index: index,
  strategy_params: { action: 'continue' },
  cycles: answered('m', { tokens_in: tokens, tokens_out: tokens, cost_eur: cost }),
});
const analysis = (index: number): Turn => ({
  turn_index: index,
  strategy_params: {
    action: 'generate_synthesis',
    synthesis_model_id: 'judge',
    synthesis_tokens_in: 40,
    synthesis_tokens_out: 10,
    synthesis_cost_eur: 0.5,
  },
  cycles: answered('judge', { tokens_in: 40, tokens_out: 10, cost_eur: 0.5 }),
});

describe('which action may start', () => {
  const one = [turn(0)];
  const two = [turn(0), turn(1)];
  it.each<[SessionAction, Activity, Turn[], boolean]>([
    ['launch', 'idle', [], true],
    ['launch', 'idle', one, false],
    ['continue', 'idle', [], false],
    ['continue', 'idle', one, true],
    ['analysis', 'idle', [], false],
    ['cancel', 'idle', one, false],
    ['cancel', 'idle', two, true],
    ...(['continue', 'analysis', 'cancel', 'restore', 'load', 'launch'] as Activity[]).map(
      (activity): [SessionAction, Activity, Turn[], boolean] => ['continue', activity, two, false],
    ),
  ])('%s during %s with %j turns: %s', (action, activity, turns, allowed) => {
    expect(mayStart(action, activity, turns)).toBe(allowed);
  });
});

describe('results', () => {
  const translate = (key: string, params?: Record<string, unknown>) => `${key} ${JSON.stringify(params ?? {})}`;
  const failed: Turn = { ...turn(1), cycles: answered('m', { error: 'Error code: 429' }) };
  it.each<[string, Parameters<typeof settleResult>[0], unknown]>([
    ['no result', null, { ok: false, error: 'ORCHESTRATOR_NO_RESULT' }],
    ['no turn', {}, { ok: false, error: 'ORCHESTRATOR_NO_RESULT' }],
    ['a model failed', { turn: failed }, { ok: false, error: 'errors:quotaError {"models":"m"}' }],
    ['a turn', { turn: turn(1) }, { ok: true, turn: turn(1) }],
  ])('%s', (_case, result, expected) => {
    expect(settleResult(result, translate)).toMatchObject(expected as object);
  });
});

describe('saving', () => {
  it.each<[string, unknown, unknown]>([
    ['quota by name', Object.assign(new Error('exceeded'), { name: 'QuotaExceededError' }), 'quota'],
    ['quota in the message', new Error('The quota has been exceeded'), 'quota'],
    ['any other refusal', new Error('no storage'), 'storage'],
  ])('%s', (_case, error, reason) => {
    expect(saveFailureOf(error).reason).toBe(reason);
  });

  it('one total: the snapshot, the screen and the history read the same figures, an analysis counted once', () => {
    const turns = [turn(0), turn(1), analysis(2)];
    const snapshot = withSessionTotals({ id: 's', turns, turnCount: 99, tokens_total: 1 } as SessionSnapshot);
    const totals = sessionTotals(turns);
    expect(snapshot).toMatchObject({ tokens_total: 450, cost_total: totals.cost_eur_cumulative, turnCount: 2 });
    expect(totals.cost_eur_cumulative).toBeCloseTo(0.7);
    const figures = perModelFigures(turns);
    expect(figures.models.tokens_per_model).toEqual({ m: 400 });
    expect(figures.analyses.tokens).toEqual({ judge: { in: 40, out: 10 } });
  });

  it('turns without figures keep the totals stored with them', () => {
    const bare: Turn = { turn_index: 0, strategy_params: { action: 'initial' }, cycles: [] };
    const stored = { tokens_total: 300, tokens_in: 100, tokens_out: 200, cost_total: 0.01 };
    expect(sessionTotals([bare], stored)).toMatchObject({ tokens_total_cumulative: 300, cost_eur_cumulative: 0.01 });
  });

  it.each<[string, { title?: string } | undefined, string]>([
    ['a new session takes the derived title', undefined, 'Derived'],
    ['a renamed session keeps its title', { title: 'Renamed' }, 'Renamed'],
    ['a blank stored title gives way', { title: '  ' }, 'Derived'],
  ])('%s', (_case, stored, title) => {
    expect(sessionTitle(stored, 'Derived')).toBe(title);
  });
});

describe('the service', () => {
  it.each<[string, boolean]>([
    ['{"rawMessage":"Aucun état de dialogue trouvé pour s-1"}', true],
    ['Session non restaurée', true],
    ['HTTP 500', false],
  ])('lost state in %s: %s', (text, expected) => {
    expect(isLostStateError(text)).toBe(expected);
  });

  const turns = [turn(0), turn(1), analysis(2)];
  it.each<[string, RestoreSessionResponse | null, boolean]>([
    ['holds the same session', { has_strategy_specific_state: true, turn_count: 2, next_turn_index: 3 }, true],
    ['does not hold it', { has_strategy_specific_state: false, turn_count: 0, next_turn_index: 0 }, false],
    [
      'holds a turn more (kept after a time-out)',
      { has_strategy_specific_state: true, turn_count: 3, next_turn_index: 4 },
      false,
    ],
    ['holds it without the analysis', { has_strategy_specific_state: true, turn_count: 2, next_turn_index: 2 }, false],
    ['no answer', null, false],
  ])('%s', (_case, reply, holds) => {
    expect(serviceHoldsSession(reply, turns)).toBe(holds);
  });
});
