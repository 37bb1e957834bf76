// What each strategy family does in the lifecycle beyond the shared steps.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Turn } from '@core/service/types';
import type { CrossSessionForm } from './crossDialogue';
import { flush, harness, SECRET, storedSession, STRATEGIES, SUBJECT, type Harness } from './testing';
import type { TrilogueForm } from './trilogue';

const [crossAdaptive, crossPlain, trilogueAdaptive, trilogue] = STRATEGIES;
let h: Harness;

beforeEach(() => {
  for (const method of ['log', 'info', 'warn', 'error'] as const)
    vi.spyOn(console, method).mockImplementation(() => undefined);
});
afterEach(() => {
  h?.driver.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const crossForm = (patch: Partial<CrossSessionForm>) => h.driver.setForm(patch);
const trilogueForm = (patch: Partial<TrilogueForm>) => h.driver.session.setForm(patch as never);

describe('cross dialogue', () => {
  it.each<[string, typeof crossAdaptive, Partial<CrossSessionForm>, string, boolean]>([
    [
      'blank subject',
      crossAdaptive,
      { subject: '  ' },
      'strategies:crossDialogue.view.errors.emptyInitialPrompt',
      false,
    ],
    [
      'one model',
      crossAdaptive,
      { selectedModels: ['gpt-4o'] },
      'strategies:crossDialogue.view.errors.minTwoModelsRequired',
      false,
    ],
    [
      'unknown model',
      crossAdaptive,
      { selectedModels: ['gpt-4o', 'ghost'] },
      'strategies:crossDialogue.view.errors.modelsNotAvailable {"models":"ghost (introuvable)"}',
      false,
    ],
    [
      'unknown model, worded in French by the plain screen',
      crossPlain,
      { selectedModels: ['gpt-4o', 'ghost'] },
      'Les modèles suivants ne sont pas disponibles : ghost (introuvable). Vérifiez vos clés API et réessayez.',
      false,
    ],
  ])('launch refused (%s): nothing sent', async (_case, c, patch, error, configStored) => {
    h = harness(c);
    crossForm({ subject: SUBJECT, selectedModels: c.models, ...patch });
    await h.driver.launch();
    expect(h.streams).toHaveLength(0);
    expect(h.driver.state()).toMatchObject({ error, activity: 'idle' });
    expect(h.driver.session.store.getState().config !== null).toBe(configStored);
  });

  it('missing keys: the configuration stays for a retry, and the way back keeps the subject', async () => {
    h = harness(crossAdaptive);
    vi.mocked(h.deps.collectKeys).mockResolvedValue({ apiKeys: {}, missingLabels: ['Anthropic'] });
    await h.launch();
    expect(h.streams).toHaveLength(0);
    expect(h.driver.state().error).toBe('errors:apiKeysMissing {"keys":"Anthropic"}');
    expect(h.driver.session.store.getState().config).not.toBeNull();
    h.driver.session.backToConfiguration();
    expect(h.driver.session.store.getState()).toMatchObject({ config: null, error: null });
    expect(h.driver.session.store.getState().form.subject).toBe(SUBJECT);
  });

  it('streams the answers into a provisional turn, then keeps the turn and its state', async () => {
    h = harness(crossAdaptive);
    const launching = h.launch();
    await flush();
    expect(h.driver.state().activity).toBe('launch');
    h.lastStream().answer('claude-opus-4-8', 'B first');
    expect(h.driver.state().provisional?.cycles[0].steps.map((s) => s.prompt_frame_id)).toEqual([
      'streaming-pending-gpt-4o',
      'streaming-claude-opus-4-8',
    ]);
    h.lastStream().result({
      turn: h.turn(0),
      output_payload: { strategy_specific_state: { cross_dialogue_adaptive: { turn: 0 } } },
    });
    await launching;
    expect(h.driver.state()).toMatchObject({ provisional: null, activity: 'idle', saveStatus: 'saved' });
    expect(h.driver.session.store.getState().strategyState).toEqual({ cross_dialogue_adaptive: { turn: 0 } });
  });

  it('a turn in which a model failed adds nothing, saves nothing and names the model', async () => {
    h = harness(crossAdaptive);
    const launching = h.launch();
    await flush();
    h.lastStream().answer('gpt-4o');
    const failed: Turn = h.turn(0);
    failed.cycles[0].steps[1].output_payload!.outputs = [{ model_id: 'claude-opus-4-8', error: 'Error code: 429' }];
    h.lastStream().complete(failed);
    await launching;
    expect(h.driver.state()).toMatchObject({
      turns: [],
      provisional: null,
      error: 'errors:quotaError {"models":"claude-opus-4-8"}',
    });
    expect(h.saves).toHaveLength(0);
  });

  it('continue sends the intervention once, without the session state, then clears it', async () => {
    h = harness(crossAdaptive);
    await h.opened('s', [h.turn(0)]);
    crossForm({ intervention: 'Mustard?', focusOnly: true });
    await h.continued(1);
    expect(h.lastStream().request.strategy_params).toMatchObject({
      user_intervention: 'Mustard?',
      intervention_focus_only: true,
    });
    expect(h.lastStream().request).not.toHaveProperty('strategy_specific_state');
    expect(h.driver.state().form).toMatchObject({ intervention: '', focusOnly: false });
  });

  it('reads the keys while the service is asked about the session, and sends nothing when it fails', async () => {
    h = harness(crossAdaptive);
    h.stored.set('s', storedSession(crossAdaptive, 's', [h.turn(0)]));
    let fail!: () => void;
    vi.mocked(h.deps.restoreSession).mockImplementation(
      () => new Promise((_resolve, reject) => (fail = () => reject(new Error('refused')))),
    );
    const loading = h.driver.load('s');
    await flush();
    fail();
    await loading;
    vi.mocked(h.deps.restoreSession).mockImplementation(() => new Promise(() => undefined));
    void h.driver.continueTurn();
    await flush();
    expect(h.deps.collectKeys).toHaveBeenCalledTimes(1);
    expect(h.streams).toHaveLength(0);
  });

  it('a second loss of the session on the service shows the failure', async () => {
    h = harness(crossAdaptive);
    await h.opened('s', [h.turn(0)]);
    const continuing = h.driver.continueTurn();
    await flush();
    h.lastStream().fail('{"rawMessage":"Aucun état de dialogue trouvé"}');
    await flush();
    h.lastStream().fail('{"rawMessage":"Aucun état de dialogue trouvé"}');
    await continuing;
    expect(h.streams).toHaveLength(2);
    expect(h.driver.state().error).toContain('Aucun état de dialogue trouvé');
  });

  it('the plain screen mirrors a stored snapshot on the service without waiting for it', async () => {
    h = harness(crossPlain);
    vi.mocked(h.deps.mirrorSnapshot).mockRejectedValue(new Error('offline'));
    await h.launched();
    expect(h.driver.state().saveStatus).toBe('saved');
    expect(h.deps.mirrorSnapshot).toHaveBeenCalledWith(
      h.driver.state().sessionId,
      expect.objectContaining({ strategyId: 'cross_dialogue', turnCount: 1 }),
    );
  });

  it('a launch answered after "New session" becomes a saved session with its subject and models', async () => {
    h = harness(crossAdaptive);
    const launching = h.launch();
    await flush();
    const first = h.driver.state().sessionId;
    await h.driver.newSession();
    h.lastStream().complete(h.turn(0));
    await launching;
    await flush();
    expect(h.stored.get(first)).toMatchObject({
      title: SUBJECT,
      turnCount: 1,
      config: { selectedModels: crossAdaptive.models, initialPrompt: SUBJECT },
    });
  });

  it('refused storage: unsaved with its reason, and still unsaved once the status hold ends', async () => {
    h = harness(crossAdaptive);
    await h.opened('s', [h.turn(0)]);
    vi.mocked(h.deps.saveSession).mockRejectedValue(new Error('no storage'));
    vi.useFakeTimers();
    await h.driver.save();
    expect(h.driver.state()).toMatchObject({ saveStatus: 'unsaved', saveFailure: { reason: 'storage' } });
    vi.advanceTimersByTime(2000);
    expect(h.driver.state().saveStatus).toBe('unsaved');
  });
});

describe('trilogue', () => {
  it('a held state naming two models stops the continue before anything is sent', async () => {
    h = harness(trilogue);
    h.stored.set('s', {
      ...storedSession(trilogue, 's', [h.turn(0)]),
      strategy_specific_state: { cross_trilogue: { model_ids: ['a', 'b'] } },
    });
    await h.driver.load('s');
    await flush();
    await h.driver.continueTurn();
    expect(h.streams).toHaveLength(0);
    expect(h.driver.state().error).toBe('errors:invalidSessionState');
  });

  it.each<[string, string, Record<string, unknown>]>([
    ['focus with text', 'Why?', { user_intervention: 'Why?', intervention_focus_only: true }],
    ['focus with a blank text', '  ', {}],
  ])('adaptive, %s', async (_case, text, expected) => {
    h = harness(trilogueAdaptive);
    await h.opened('s', [h.turn(0)]);
    trilogueForm({ intervention: text, focusOnly: true, debateMode: 'critical' });
    void h.driver.continueTurn();
    await flush();
    const params = h.lastStream().request.strategy_params;
    expect(params).toMatchObject({
      action: 'continue',
      max_input_tokens_per_model: 8000,
      max_output_tokens_per_model: 1000,
      debate_mode: 'critical',
      ...expected,
    });
    if (!('intervention_focus_only' in expected)) expect(params).not.toHaveProperty('intervention_focus_only');
  });

  it('the first turn gives the adaptive next-turn settings their start', async () => {
    h = harness(trilogueAdaptive);
    const first = { ...h.turn(0), strategy_params: { ...h.turn(0).strategy_params, debate_mode: 'critical' } };
    const launching = h.launch();
    await flush();
    h.lastStream().complete(first as Turn);
    await launching;
    expect(h.driver.state().form).toMatchObject({ debateMode: 'critical', enableSummary: true });
  });

  it('a session whose fallback named a fourth model is still opened, and restored once', async () => {
    h = harness(trilogueAdaptive);
    const fourth = { ...h.turn(1) };
    fourth.cycles = [
      {
        index: 0,
        steps: [...h.turn(1).cycles[0].steps.slice(0, 2), { ...h.turn(1).cycles[0].steps[0], model_ids: ['x'] }],
      },
    ];
    h.stored.set('s', storedSession(trilogueAdaptive, 's', [h.turn(0), fourth]));
    await h.driver.load('s');
    await flush();
    expect(h.driver.state()).toMatchObject({ sessionId: 's' });
    expect(h.driver.state().turns).toHaveLength(2);
    const restores = h.restores.length;
    await h.driver.load('s');
    expect(h.restores).toHaveLength(restores);
  });

  it('a session of another strategy is not shown: the screen starts a new session', async () => {
    h = harness(trilogue);
    h.stored.set('other', storedSession(crossPlain, 'other', [h.turn(0)]));
    await h.driver.load('other');
    expect(h.driver.state().sessionId).not.toBe('other');
    expect(h.driver.state().turns).toHaveLength(0);
  });

  it('no key reaches the console', async () => {
    h = harness(trilogue);
    await h.launched();
    const logged = [console.log, console.warn, console.error]
      .flatMap((fn) => (fn as unknown as { mock: { calls: unknown[][] } }).mock.calls)
      .map((args) => JSON.stringify(args));
    expect(logged.length).toBeGreaterThan(0);
    expect(logged.join('\n')).not.toContain(SECRET);
  });
});
