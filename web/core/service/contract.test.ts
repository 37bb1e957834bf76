// @vitest-environment node
// The web client's calls against the real orchestration service, which talks
// to the fake model provider: both processes are started here on free ports.
import { type ChildProcess, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { SessionSnapshot } from '@core/sessions/types';
import { probeLocalBackendOnce, setApiBaseUrl } from './address';
import { fetchStrategyList } from './http';
import type { NormalizedError } from './errors';
import { getAvailableOpenAIModels, providerModelFetchers } from './providerModels';
import { backendApi, restoreSession } from './sessions';
import { deleteLastTurn } from '@state/sessions/sessionRestore';
import { runOrchestrationStream } from './stream';
import type {
  ModelOutput,
  OrchestratorResult,
  OrchestratorResultMetrics,
  RouterMetrics,
  RunRequest,
  StepMetrics,
  StrategyParams,
  StreamedModelResponse,
  Turn,
  TurnStep,
} from './types';

const BACKEND = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'backend');
const PYTHON = join(BACKEND, 'venv', 'bin', 'python');
const HAS_VENV = existsSync(PYTHON);
if (!HAS_VENV) console.warn(`[contract] skipped: ${PYTHON} is missing (run scripts/bootstrap.sh)`);

const A = 'gpt-4o';
const B = 'claude-sonnet-4-6';
const STRATEGY = 'cross_dialogue_adaptive';
const KEYS = { openai: 'sk-contract-openai-7f3a9c', anthropic: 'sk-ant-contract-2b8e41' };

// Exhaustive key records: a field renamed or added in the web types breaks the type check here.
const resultMetricFields = Object.keys({
  tokens_total_cumulative: 1,
  tokens_total_turn: 1,
  tokens_in_cumulative: 1,
  tokens_in_total_turn: 1,
  tokens_out_cumulative: 1,
  tokens_out_total_turn: 1,
  cost_eur_cumulative: 1,
  cost_eur_turn: 1,
  latency_ms_cumulative: 1,
  latency_ms_total_turn: 1,
} satisfies Record<keyof OrchestratorResultMetrics, 1>);
const routerMetricFields = Object.keys({
  tokens_total: 1,
  tokens_in_total: 1,
  tokens_out_total: 1,
  cost_eur_total: 1,
  latency_ms_total: 1,
  tokens_per_model: 1,
  cost_per_model: 1,
  latency_ms_per_model: 1,
} satisfies Record<keyof RouterMetrics, 1>);
const outputFields: (keyof ModelOutput)[] = [
  'model_id',
  'response_text',
  'reasoning',
  'tokens_in',
  'tokens_out',
  'latency_ms',
  'cost_eur',
  'error',
  'is_quota_error',
];
const turnFields: (keyof Turn)[] = [
  'turn_index',
  'turn_id',
  'created_at',
  'user_message',
  'strategy_id',
  'profile_id',
  'strategy_params',
  'cycles',
];
const stepFields: (keyof TurnStep)[] = [
  'step_type',
  'executor',
  'model_ids',
  'prompt_frame_id',
  'input_payload',
  'output_payload',
  'shared_context_hash',
];
const cumulativeFields = ['tokens_in', 'tokens_out', 'tokens_total', 'cost_eur'].flatMap((name) =>
  ['', '_models', '_summaries', '_syntheses'].map((split) => `${name}_cumulative${split}` as keyof StepMetrics),
);
const stepMetricFields: (keyof StepMetrics)[] = [
  'tokens_in',
  'tokens_out',
  'latency_ms',
  'cost_eur',
  'tokens_in_total_turn',
  'tokens_out_total_turn',
  'tokens_total_turn',
  'cost_eur_turn',
  ...cumulativeFields,
  'context_summary_performed',
  'scoring_only_performed',
  'divergence_level',
  'adaptive_metrics',
  'router_recommendations',
  'router_metrics',
];
const analysisFields = [
  'synthesis_text',
  'synthesis_model_id',
  'synthesis_mode',
  'synthesis_id',
  'synthesis_number',
  'synthesis_turn_index',
  'synthesis_timestamp',
  'synthesis_tokens_in',
  'synthesis_tokens_out',
  'synthesis_cost_eur',
  'synthesis_used_summary',
  'synthesis_temperature',
];

const children: ChildProcess[] = [];
let dataDir = '';
let serviceLog = '';

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

async function waitForAnswer(url: string, what: string): Promise<void> {
  const deadline = Date.now() + 20_000;
  while (Date.now() < deadline) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${what} did not answer ${url}\n${serviceLog}`);
}

/** Starts the fake provider and returns the service variables it prints. */
function startFakeProvider(): Promise<Record<string, string>> {
  const child = spawn(PYTHON, ['-m', 'tests.fake_provider', '--port', '0'], {
    cwd: BACKEND,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(child);
  return new Promise((resolve, reject) => {
    const env: Record<string, string> = {};
    let out = '';
    child.once('exit', (code) => reject(new Error(`fake provider exited with ${code}: ${out}`)));
    child.stdout!.setEncoding('utf8').on('data', (chunk: string) => {
      out += chunk;
      for (const line of out.split('\n')) {
        const match = /^(QUILLASTRO_PROVIDER_BASE_URL_[A-Z0-9]+)=(\S+)$/.exec(line.trim());
        if (match) env[match[1]] = match[2];
      }
      // The ollama line is the last one printed.
      if (env.QUILLASTRO_PROVIDER_BASE_URL_OLLAMA) resolve(env);
    });
  });
}

function request(sessionId: string, params: StrategyParams, userMessage: string | null = null): RunRequest {
  return {
    session_id: sessionId,
    user_message: userMessage,
    strategy_id: STRATEGY,
    profile_id: null,
    strategy_params: params,
    max_cycles: 1,
    local_budget_tokens: null,
    orchestration_config: null,
    target_message_id: null,
    api_keys: KEYS,
    locale: 'fr-FR',
    use_web_search: false,
  };
}

interface StreamOutcome {
  responses: StreamedModelResponse[];
  completions: (OrchestratorResult | null)[];
  errors: string[];
}

async function stream(body: RunRequest): Promise<StreamOutcome> {
  const outcome: StreamOutcome = { responses: [], completions: [], errors: [] };
  await runOrchestrationStream(
    body,
    (response) => outcome.responses.push(response),
    (result) => outcome.completions.push(result),
    (text) => outcome.errors.push(text),
  );
  return outcome;
}

/** The one complete result of a run that must succeed. */
function completed(outcome: StreamOutcome): OrchestratorResult {
  expect(outcome.errors).toEqual([]);
  expect(outcome.completions).toHaveLength(1);
  expect(outcome.completions[0]).toBeTruthy();
  return outcome.completions[0]!;
}

/** The one error of a run that must fail, as the record the views parse. */
function failed(outcome: StreamOutcome): NormalizedError {
  expect(outcome.completions).toEqual([]);
  expect(outcome.errors).toHaveLength(1);
  return JSON.parse(outcome.errors[0]) as NormalizedError;
}

async function rejection(promise: Promise<unknown>): Promise<NormalizedError> {
  try {
    await promise;
  } catch (error) {
    return error as NormalizedError;
  }
  throw new Error('expected a rejection');
}

const steps = (turn: Turn) => turn.cycles.flatMap((cycle) => cycle.steps);
const metricsOf = (step: TurnStep) => step.output_payload?.metrics as StepMetrics;
const outputsOf = (step: TurnStep) => step.output_payload?.outputs as ModelOutput[];

function expectFields(record: object | undefined, fields: string[]) {
  expect(record).toBeTruthy();
  expect(Object.keys(record!)).toEqual(expect.arrayContaining(fields));
}

function expectNoKeys(value: unknown) {
  const text = JSON.stringify(value);
  for (const key of Object.values(KEYS)) expect(text).not.toContain(key);
}

describe.skipIf(!HAS_VENV)('contract with the real service (backend/venv)', () => {
  const sessionId = `contract-${Date.now()}`;
  const turns: Turn[] = [];

  beforeAll(async () => {
    const providerEnv = await startFakeProvider();
    // The fake prints its address before its server has started.
    await waitForAnswer(`${providerEnv.QUILLASTRO_PROVIDER_BASE_URL_OLLAMA}/api/tags`, 'the fake provider');
    dataDir = mkdtempSync(join(tmpdir(), 'quillastro-contract-'));
    const port = await freePort();
    const service = spawn(PYTHON, ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', String(port)], {
      cwd: BACKEND,
      env: { ...process.env, ...providerEnv, QUILLASTRO_DATA_DIR: dataDir },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    children.push(service);
    for (const pipe of [service.stdout!, service.stderr!])
      pipe.setEncoding('utf8').on('data', (c: string) => (serviceLog += c));
    await waitForAnswer(`http://127.0.0.1:${port}/health`, 'the service');
    setApiBaseUrl(`http://127.0.0.1:${port}/api`);
    for (const method of ['log', 'warn'] as const) vi.spyOn(console, method).mockImplementation(() => {});
  }, 40_000);

  afterAll(async () => {
    setApiBaseUrl(null);
    vi.restoreAllMocks();
    await Promise.all(
      children.map(
        (child) =>
          new Promise<void>((resolve) => {
            if (child.exitCode !== null || child.signalCode !== null) return resolve();
            child.once('exit', () => resolve());
            child.kill('SIGTERM');
          }),
      ),
    );
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
    // Keys must not reach the service's log either.
    for (const key of Object.values(KEYS)) expect(serviceLog).not.toContain(key);
  }, 20_000);

  it('answers the health probe and the strategy list', async () => {
    expect(await probeLocalBackendOnce()).toBe(true);
    const list = (await fetchStrategyList()) as { strategies: { id: string }[] };
    expect(list.strategies.map((s) => s.id)).toContain(STRATEGY);
  });

  it('launch: streams both answers, then a turn of index 0 in the shape the views read', async () => {
    const outcome = await stream(
      request(
        sessionId,
        {
          action: 'initial',
          selected_models: [A, B],
          enable_summary: true,
          summary_every_n_turns: 2,
          summary_model_id: A,
          debate_mode: 'balanced',
        },
        'Faut-il taxer le kérosène ?',
      ),
    );
    const result = completed(outcome);
    expect(outcome.responses.map((r) => r.model_id).sort()).toEqual([A, B].sort());
    const turn = result.turn!;
    turns.push(turn);
    expectFields(turn, turnFields);
    expect(turn.turn_index).toBe(0);
    expect(turn.user_message).toBe('Faut-il taxer le kérosène ?');
    expect(turn.strategy_params).toMatchObject({
      action: 'initial',
      selected_models: [A, B],
      initial_prompt: 'Faut-il taxer le kérosène ?',
      debate_mode: 'balanced',
      debateMode: 'balanced',
      enable_summary: true,
      summary_model_id: A,
      anonymization_enabled: false,
    });
    expect(turn.cycles[0].index).toBe(0);

    const generate = steps(turn);
    expect(generate.map((s) => s.step_type)).toEqual(['generate', 'generate']);
    for (const step of generate) {
      expectFields(step, stepFields);
      expect(step.executor).toBe('llm');
      expect(typeof step.input_payload?.prompt_frame?.system_prompt).toBe('string');
      expect(step.input_payload?.strategy_params?.debate_mode).toBe('balanced');
      const [output] = outputsOf(step);
      expectFields(output, outputFields);
      expect(output.model_id).toBe(step.model_ids[0]);
      expect(output.error).toBeNull();
      const streamed = outcome.responses.find((r) => r.model_id === output.model_id)!;
      expect(output.response_text).toBe(streamed.response_text);
      expect(streamed.response_text).not.toBe('');
      expect(output.tokens_out).toBe(streamed.tokens_out);
      expect(output.cost_eur).toBe(streamed.cost_eur);

      const metrics = metricsOf(step);
      expectFields(metrics, stepMetricFields);
      expectFields(metrics.router_metrics, routerMetricFields);
      expect(metrics.adaptive_metrics?.interaction_depths).toHaveLength(2);
      const [recommendation] = metrics.router_recommendations!;
      expect(typeof recommendation.recommended_level).toBe('number');
      expect(typeof recommendation.previous_level).toBe('number');
      expect(Number.isNaN(new Date(recommendation.timestamp).getTime())).toBe(false);
    }
    const last = generate[generate.length - 1].output_payload!;
    expect(typeof last.strategy_specific_state?.cross_dialogue_adaptive?.global_summary).toBe('string');

    expectFields(result.metrics, resultMetricFields);
    expect(result.metrics!.tokens_total_turn).toBe(metricsOf(generate[0]).tokens_total_turn);
    expect(result.budget).toMatchObject({ tokens_used_total: result.metrics!.tokens_total_cumulative });
    expect(typeof result.budget!.cost_used).toBe('number');
    const state = result.output_payload!.strategy_specific_state![STRATEGY] as { syntheses: unknown[] };
    expect(state.syntheses).toEqual([]);
    expectNoKeys(result);
  });

  it('continue: the next turn has index 1 and carries the context summary', async () => {
    const result = completed(
      await stream(request(sessionId, { action: 'continue', user_intervention: 'Et le train de nuit ?' })),
    );
    const turn = result.turn!;
    turns.push(turn);
    expect(turn.turn_index).toBe(1);
    expect(turn.strategy_params?.action).toBe('continue');
    const summary = steps(turn)
      .map(metricsOf)
      .find((m) => m.context_summary_performed)!;
    expect(summary).toBeTruthy();
    expect(summary.context_summary_model).toBe(A);
    expect(summary.context_summary).toBeTruthy();
    expect(summary.context_summary_tokens_in).toBeGreaterThan(0);
    expect(typeof summary.context_summary_cost).toBe('number');
    const totals = metricsOf(steps(turn)[0]);
    expect(totals.tokens_total_cumulative).toBe(
      totals.tokens_total_cumulative_models! +
        totals.tokens_total_cumulative_summaries! +
        totals.tokens_total_cumulative_syntheses!,
    );
    expect(totals.tokens_total_cumulative_summaries).toBeGreaterThan(0);
  });

  it('analysis: answers an analysis pseudo-turn after the debate turns', async () => {
    const result = completed(
      await stream(
        request(sessionId, { action: 'generate_synthesis', synthesis_model_id: A, synthesis_mode: 'balanced' }),
      ),
    );
    const turn = result.turn!;
    expect(turn.turn_index).toBe(2);
    expectFields(turn.strategy_params, ['action', ...analysisFields]);
    expect(turn.strategy_params).toMatchObject({
      action: 'generate_synthesis',
      synthesis_model_id: A,
      synthesis_mode: 'balanced',
      synthesis_number: 1,
      synthesis_turn_index: 1,
    });
    expect(turn.strategy_params!.synthesis_text).toBeTruthy();
    const metrics = metricsOf(steps(turn)[0]);
    expect(metrics.cost_eur_cumulative_syntheses).toBeGreaterThan(0);
    const state = result.output_payload!.strategy_specific_state![STRATEGY] as { syntheses: unknown[] };
    expect(state.syntheses).toHaveLength(1);
  });

  it('deleteLastTurn removes the highest index (the analysis)', async () => {
    const reply = await deleteLastTurn(sessionId);
    expect(reply).toMatchObject({ deleted_turn_index: 2, remaining_turns: 2, next_turn_index: 2 });
  });

  it('restoreSession gives a service that lost the session its turns back, and continue goes on from them', async () => {
    const restoredId = `${sessionId}-restored`;
    const reply = await restoreSession(restoredId, STRATEGY, turns);
    expect(reply).toMatchObject({
      session_id: restoredId,
      strategy_id: STRATEGY,
      restored: true,
      turn_count: 2,
      next_turn_index: 2,
      has_strategy_specific_state: true,
    });
    const result = completed(await stream(request(restoredId, { action: 'continue' })));
    expect(result.turn!.turn_index).toBe(2);
  });

  it('restoreSession reports the service detail on failure', async () => {
    const refused = await rejection(restoreSession(`${sessionId}-trilogue`, 'cross_trilogue', turns));
    expect(refused).toMatchObject({ code: 'errors.http', params: { status: 400 }, context: 'orchestration' });
    expect(refused.rawMessage).toContain('cross_trilogue');
  });

  it('saveSessionSnapshot is accepted', async () => {
    const snapshot = { id: sessionId, strategyId: STRATEGY, turns } as unknown as SessionSnapshot;
    expect(await backendApi.saveSessionSnapshot(sessionId, snapshot)).toMatchObject({ status: 'ok' });
  });

  it('a continue on a session the service does not know fails once with the lost-state text', async () => {
    const error = failed(await stream(request(`unknown-${Date.now()}`, { action: 'continue' })));
    expect(error.context).toBe('orchestration');
    expect(error.rawMessage).toContain('Aucun état de dialogue trouvé');
  });

  it('a request the service refuses reaches onError with its status and detail', async () => {
    const error = failed(await stream(request('', { action: 'initial', selected_models: [A, B] }, 'Sujet')));
    expect(error).toMatchObject({ code: 'errors.http', params: { status: 422 } });
    expect(error.rawMessage).toContain('session_id');
  });

  it('every provider lists its models for a valid key', async () => {
    for (const [provider, fetchModels] of Object.entries(providerModelFetchers)) {
      const models = await fetchModels(`sk-contract-${provider}-key`);
      expect(models.length, provider).toBeGreaterThan(0);
      expect(models.every((id) => typeof id === 'string')).toBe(true);
    }
    expect(await getAvailableOpenAIModels(KEYS.openai)).toContain(A);
  });

  it('a refused key gives errors.http 401 and a missing key 400, without echoing the key', async () => {
    const refusedKey = 'sk-invalid-contract-93d1';
    const refused = await rejection(getAvailableOpenAIModels(refusedKey));
    expect(refused).toMatchObject({ code: 'errors.http', params: { status: 401 }, context: 'api' });
    expect(refused.rawMessage).toContain('OpenAI');
    expect(refused.rawMessage).not.toContain(refusedKey);
    const missing = await rejection(getAvailableOpenAIModels(null));
    expect(missing).toMatchObject({ code: 'errors.http', params: { status: 400 } });
  });
});
