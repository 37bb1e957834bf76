// Every copy of a session tells the story the screen tells: the stored record,
// the clipboard copy, the JSON, Markdown and Word files and the history row,
// after a cancel, after a reopen, through an export and an import.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { modelCatalogue } from '@core/models/catalogue';
import type { OrchestratorResult, RunRequest, StreamedModelResponse, Turn } from '@core/service/types';
import type { SettingsState } from '@state/settings/settingsStore';
import { loadSessionModules } from '@state/sessions/testing';
import { SUBJECT, trilogueLaunchForm } from './testing';

// Each row loads the stores afresh and reads a Word file back, which takes seconds on a busy machine.
vi.setConfig({ testTimeout: 60_000 });

type Strategy = 'cross_dialogue_adaptive' | 'cross_dialogue' | 'cross_trilogue_adaptive' | 'cross_trilogue';
const STRATEGIES: Strategy[] = [
  'cross_dialogue_adaptive',
  'cross_dialogue',
  'cross_trilogue_adaptive',
  'cross_trilogue',
];
const trilogueOf = (s: Strategy) => s.startsWith('cross_trilogue');
const modelsOf = (s: Strategy) =>
  trilogueOf(s) ? ['gpt-5.5', 'gpt-4o-mini', 'mistral-large-latest'] : ['gpt-5.5', 'mistral-large-latest'];
const ANSWER_COST = 0.0005;
const ANALYSIS_COST = 0.0012;

const isAnalysis = (t: Turn) => t.strategy_params?.action === 'generate_synthesis';

/** The service's fallback writes the answers of the model asked first, saying why. */
interface Fallback {
  standIn: string;
  reason: string;
}
const FALLBACK: Fallback = { standIn: 'gpt-4o', reason: 'openai gpt-5.5: HTTP 503' };
const indexOf = (t: Turn) => t.turn_index ?? 0;

/**
 * The local service as the page meets it: it numbers analyses like turns, sends
 * its whole state (analyses listed) with every result, keeps its own copy of the
 * turns, and removes its last record on a cancel.
 */
function fakeService(strategy: Strategy, fallback: Fallback | null = null) {
  const held = new Map<string, Turn[]>();
  let serial = 0;
  const stateKey = trilogueOf(strategy) ? 'cross_trilogue' : strategy;
  const records = (turns: Turn[]) =>
    turns.filter(isAnalysis).map(({ strategy_params: p = {} }) => ({
      synthesis_id: p.synthesis_id,
      synthesis_number: p.synthesis_number,
      model_id: p.synthesis_model_id,
      synthesis_mode: p.synthesis_mode,
      synthesis_text: p.synthesis_text,
      timestamp: p.synthesis_timestamp,
      turn_index: p.synthesis_turn_index,
      tokens_in: 40,
      tokens_out: 60,
      cost_eur: ANALYSIS_COST,
      used_summary: false,
    }));
  const stateOf = (id: string, turns: Turn[]) => ({
    [stateKey]: {
      session_id: id,
      strategy_id: strategy,
      turn_count: turns.filter((t) => !isAnalysis(t)).length,
      next_turn_index: Math.max(-1, ...turns.map(indexOf)) + 1,
      global_summary: '',
      syntheses: records(turns),
      ...(trilogueOf(strategy) ? { model_ids: modelsOf(strategy) } : {}),
    },
  });
  const figures = (tokensIn: number, tokensOut: number, cost: number) => ({
    tokens_in_total_turn: tokensIn,
    tokens_out_total_turn: tokensOut,
    tokens_total_turn: tokensIn + tokensOut,
    cost_eur_turn: cost,
    latency_ms_total_turn: 100,
  });

  function debateTurn(id: string, request: RunRequest, index: number): Turn {
    const models = modelsOf(strategy);
    serial += 1;
    return {
      turn_index: index,
      turn_id: `turn-${serial}`,
      created_at: new Date(Date.UTC(2026, 0, 1, 10, serial)).toISOString(),
      user_message: index === 0 ? SUBJECT : null,
      strategy_id: strategy,
      profile_id: null,
      strategy_params: { ...request.strategy_params, selected_models: models, debate_mode: 'balanced' },
      cycles: [
        {
          index: 0,
          steps: models.map((model, i) => ({
            step_type: 'generate',
            executor: 'llm',
            model_ids: [model],
            prompt_frame_id: `cross-${model}`,
            input_payload: {},
            output_payload: {
              outputs: [
                {
                  model_id: model,
                  response_text: `Answer of ${model} in turn ${index} (${serial})`,
                  tokens_in: 10,
                  tokens_out: 20,
                  latency_ms: 100,
                  cost_eur: ANSWER_COST,
                  ...(fallback && i === 0
                    ? { fallback_model_id: fallback.standIn, fallback_reason: fallback.reason }
                    : {}),
                },
              ],
              metrics: figures(10 * models.length, 20 * models.length, ANSWER_COST * models.length),
              ...(i === models.length - 1 ? { strategy_specific_state: stateOf(id, []) } : {}),
            },
          })),
        },
      ],
    } as unknown as Turn;
  }

  function analysisTurn(request: RunRequest, turns: Turn[]): Turn {
    serial += 1;
    const model = request.strategy_params.synthesis_model_id as string;
    const debate = turns.filter((t) => !isAnalysis(t));
    const at = new Date(Date.UTC(2026, 0, 1, 10, serial)).toISOString();
    return {
      turn_index: Math.max(-1, ...turns.map(indexOf)) + 1,
      turn_id: `analysis-${serial}`,
      created_at: at,
      user_message: null,
      strategy_id: strategy,
      profile_id: null,
      strategy_params: {
        ...request.strategy_params,
        action: 'generate_synthesis',
        synthesis_text: `Analysis written at ${serial}`,
        synthesis_model_id: model,
        synthesis_mode: 'meta',
        synthesis_id: `meta_${serial}`,
        synthesis_number: records(turns).length + 1,
        synthesis_turn_index: Math.max(0, ...debate.map(indexOf)),
        synthesis_timestamp: at,
        synthesis_tokens_in: 40,
        synthesis_tokens_out: 60,
        synthesis_cost_eur: ANALYSIS_COST,
        synthesis_used_summary: false,
      },
      cycles: [
        {
          index: 0,
          steps: [
            {
              step_type: 'synthesis',
              executor: 'llm',
              model_ids: [model],
              prompt_frame_id: 'synthesis-meta',
              input_payload: {},
              output_payload: {
                outputs: [
                  {
                    model_id: model,
                    response_text: `Analysis written at ${serial}`,
                    tokens_in: 40,
                    tokens_out: 60,
                    latency_ms: 100,
                    cost_eur: ANALYSIS_COST,
                    ...(fallback ? { fallback_model_id: fallback.standIn, fallback_reason: fallback.reason } : {}),
                  },
                ],
                metrics: figures(40, 60, ANALYSIS_COST),
              },
            },
          ],
        },
      ],
    } as unknown as Turn;
  }

  /** while set, a request waits for it before it completes */
  let gate: Promise<void> | null = null;
  return {
    held,
    /** Holds the next requests until the returned function is called. */
    holdRequests() {
      let open!: () => void;
      gate = new Promise<void>((r) => (open = r));
      return () => {
        gate = null;
        open();
      };
    },
    runStream: vi.fn(
      async (
        request: RunRequest,
        onAnswer: (answer: StreamedModelResponse) => void,
        onComplete: (result: OrchestratorResult | null) => void,
      ) => {
        const id = request.session_id as string;
        const action = request.strategy_params.action;
        const turns = action === 'initial' ? [] : [...(held.get(id) ?? [])];
        const turn =
          action === 'generate_synthesis'
            ? analysisTurn(request, turns)
            : debateTurn(id, request, Math.max(-1, ...turns.map(indexOf)) + 1);
        if (!isAnalysis(turn)) {
          for (const step of turn.cycles[0].steps) {
            const output = (step.output_payload?.outputs as unknown as StreamedModelResponse[])[0];
            onAnswer(output);
          }
        }
        await gate;
        turns.push(turn);
        held.set(id, turns);
        await Promise.resolve();
        onComplete({ turn, output_payload: { strategy_specific_state: stateOf(id, turns) } } as OrchestratorResult);
      },
    ),
    restoreSession: vi.fn(async (id: string, _strategy: string, turns: Turn[]) => {
      if (turns.length > 0) held.set(id, [...turns]);
      const mine = held.get(id);
      return {
        restored: turns.length > 0,
        has_strategy_specific_state: mine !== undefined,
        turn_count: mine ? mine.filter((t) => !isAnalysis(t)).length : 0,
        next_turn_index: mine ? Math.max(-1, ...mine.map(indexOf)) + 1 : 0,
      };
    }),
    deleteLastTurn: vi.fn(async (id: string) => {
      const turns = held.get(id) ?? [];
      const last = turns.pop();
      return { deleted_turn_index: last ? indexOf(last) : 0 };
    }),
  };
}

/** The page's stores over a fresh database, and one screen's session driven against the fake service. */
async function page(strategy: Strategy, fallback: Fallback | null = null) {
  localStorage.clear();
  sessionStorage.clear();
  for (const level of ['log', 'warn', 'error', 'info', 'debug'] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
  const stores = await loadSessionModules();
  const { defaultSessionDeps } = await import('./deps');
  const { createSession } = await import('./engine');
  const cross = await import('./crossDialogue');
  const trilogue = await import('./trilogue');
  const exports = await import('@state/history/sessionExports');
  const actions = await import('@state/history/sessionActions');
  const { buildHistoryEntries } = await import('@core/history/historyEntries');
  const { buildSessionDocxBytes } = await import('@core/exports/docx');
  const { sessionTotals, perModelFigures } = await import('@core/session/metrics');
  const service = fakeService(strategy, fallback);
  const adapter = {
    cross_dialogue_adaptive: cross.crossDialogueAdaptive,
    cross_dialogue: cross.crossDialoguePlain,
    cross_trilogue_adaptive: trilogue.trilogueAdaptive,
    cross_trilogue: trilogue.trilogue,
  }[strategy];
  const models = modelsOf(strategy);
  const settings = {
    models: modelCatalogue.map((m) => ({ ...m, enabled: true })),
    selectedOrchestrationModels: models,
    defaultSummaryModelId: null,
    defaultSynthesisModelId: models[0],
    defaultSynthesisModeId: 'meta',
    synthesisGenerationParams: {},
    useWebSearchForSession: false,
    setInterventionInputOpen: () => undefined,
  } as unknown as SettingsState;
  const session = createSession(adapter as typeof cross.crossDialogueAdaptive, {
    ...defaultSessionDeps(),
    runStream: service.runStream as never,
    restoreSession: service.restoreSession as never,
    deleteLastTurn: service.deleteLastTurn,
    collectKeys: (async () => ({ apiKeys: { openai: 'k', mistral: 'k' }, missingLabels: [] })) as never,
    mirrorSnapshot: async () => ({}),
    afterPaint: async () => undefined,
    confirm: async () => true,
    settings: () => settings,
  });
  const state = () => session.store.getState();
  const settleAll = async () => {
    for (let i = 0; i < 10; i += 1) await new Promise((r) => setTimeout(r, 0));
  };

  const p = {
    session,
    state,
    service,
    async launch() {
      if (trilogueOf(strategy)) {
        await session.launch(trilogueLaunchForm(models) as never);
      } else {
        session.setForm({ subject: SUBJECT, selectedModels: models } as never);
        await session.launch();
      }
      await settleAll();
    },
    async turns(n: number) {
      await p.launch();
      for (let i = 1; i < n; i += 1) {
        await session.continueTurn();
        await settleAll();
      }
    },
    async analyse() {
      session.setForm({ analysisModelId: models[0] } as never);
      await session.analyse();
      await settleAll();
    },
    async cancel() {
      await session.cancelLastTurn();
      await settleAll();
    },
    async open(id: string) {
      await session.load(id);
      await settleAll();
    },
    /** Opens a session from its history row, as the row does: the stored session is read, put back, shown. */
    async openFromHistory(id: string) {
      const loaded = await stores.loadSessionUnifiedAsync(id);
      if (loaded.success && loaded.snapshot) await stores.useSessionStore.getState().saveSession(loaded.snapshot);
      await p.open(id);
    },
    /** What the screen shows: its entries, count of turns, total and per-model costs. */
    screen() {
      const turns = state().turns;
      const totals = sessionTotals(turns, state().storedTotals);
      return {
        turns,
        debateTurns: turns.filter((t) => !isAnalysis(t)).length,
        analyses: turns.filter(isAnalysis).map((t) => t.strategy_params?.synthesis_text as string),
        answers: turns
          .flatMap((t) =>
            t.cycles.flatMap((c) =>
              c.steps.flatMap((s) => (s.output_payload?.outputs ?? []) as { response_text: string }[]),
            ),
          )
          .map((o) => o.response_text),
        cost: totals.cost_eur_cumulative,
        costPerModel: perModelFigures(turns).models.cost_per_model,
      };
    },
    /** Every copy of the session, as text. */
    async copies(id: string) {
      const stored = await stores.sessionStorageAdapter.loadSnapshot(id);
      const copy = await exports.exportSessionForAnalysis(id);
      const json = await exports.exportSessionSnapshot(id);
      const loaded = await exports.loadTurnsForExport(id);
      const markdown = exports.exportSessionToMarkdown(id, loaded.turns, loaded.syntheses ?? []);
      const word = readDocx(
        await buildSessionDocxBytes(exports.exportInput(id, loaded.turns, loaded.syntheses ?? [], new Date())),
      );
      const rows = buildHistoryEntries(stores.useSessionStore.getState().getAllSessions(), [], 'New').entries;
      return { stored, copy, json, markdown, word, row: rows.find((r) => r.id === id) };
    },
    importFile: (data: unknown) => actions.importSessionSnapshot(data),
    stores,
  };
  return p;
}

const READER = join(dirname(fileURLToPath(import.meta.url)), '../../../core/exports/testdata/read_docx.py');

/** A Word file as python-docx, an independent reader, reads it: its paragraphs and tables. */
function readDocx(bytes: Uint8Array): { text: string; tables: string[][][] } {
  const folder = mkdtempSync(join(tmpdir(), 'quillastro-copies-'));
  try {
    const path = join(folder, 'session.docx');
    writeFileSync(path, bytes);
    const read = JSON.parse(execFileSync('/usr/bin/python3', [READER, path], { encoding: 'utf8' })) as {
      paragraphs: { text: string }[];
      tables: { rows: string[][] }[];
    };
    return { text: read.paragraphs.map((p) => p.text).join('\n'), tables: read.tables.map((t) => t.rows) };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** The cost column of the per-model table of a Markdown export, by model. */
function markdownCosts(markdown: string): Record<string, number> {
  const rows = markdown.split('\n').filter((line) => /^\| [\w.-]+ \| /.test(line));
  return Object.fromEntries(
    rows
      .map((line) => line.split('|').map((cell) => cell.trim()))
      .filter((cells) => /^[\d,.]+$/.test(cells[3] ?? ''))
      .map((cells) => [cells[1], Number(cells[3].replace(',', '.'))]),
  );
}

type Page = Awaited<ReturnType<typeof page>>;
type Screen = ReturnType<Page['screen']>;
type Copies = Awaited<ReturnType<Page['copies']>>;

/** What every copy must agree on with the screen: nothing removed left in it, the same counts and figures. */
function expectCopiesTellTheScreen(copies: Copies, screen: Screen, removed: string[]) {
  const texts = {
    stored: JSON.stringify(copies.stored),
    copy: JSON.stringify(copies.copy),
    json: JSON.stringify(copies.json),
    markdown: copies.markdown,
    word: copies.word.text,
  };
  for (const [where, text] of Object.entries(texts)) {
    for (const gone of removed) expect(text.includes(gone), `${where} still holds "${gone}"`).toBe(false);
    for (const kept of screen.analyses) expect(text.includes(kept), `${where} lacks "${kept}"`).toBe(true);
  }
  expect(copies.row?.turnCount).toBe(screen.debateTurns);
  expect(copies.stored?.turnCount).toBe(screen.debateTurns);
  expect(copies.json?.snapshot.turnCount).toBe(screen.debateTurns);
  expect(copies.stored?.cost_total).toBeCloseTo(screen.cost, 8);
  expect(copies.json?.snapshot.cost_total).toBeCloseTo(screen.cost, 8);
  expect(copies.copy?.summary.total_turns).toBe(screen.debateTurns);
  expect(copies.copy?.summary.total_cost).toBeCloseTo(screen.cost, 8);
  expect((copies.copy?.syntheses ?? []).map((s) => s.synthesis_text)).toEqual(screen.analyses);
  // The per-model table of the files lists what the screen lists per model.
  const md = markdownCosts(copies.markdown);
  for (const [model, cost] of Object.entries(screen.costPerModel)) expect(md[model]).toBeCloseTo(cost, 4);
  const wordCosts = Object.fromEntries(
    (copies.word.tables[0] ?? []).slice(1).map((row) => [row[0], Number(row[2].replace(',', '.'))]),
  );
  for (const [model, cost] of Object.entries(screen.costPerModel)) expect(wordCosts[model]).toBeCloseTo(cost, 4);
}

describe.each(STRATEGIES)('%s', (strategy) => {
  test.each([
    [
      'an analysis',
      async (p: Page) => {
        await p.turns(3);
        await p.analyse();
        return p.screen().analyses;
      },
    ],
    [
      'a turn',
      async (p: Page) => {
        await p.turns(3);
        await p.analyse();
        await p.session.continueTurn();
        return p.screen().answers.filter((a) => a.includes('turn 4'));
      },
    ],
    [
      'an analysis of a reopened session',
      async (p: Page) => {
        await p.turns(3);
        await p.analyse();
        const id = p.state().sessionId;
        await p.session.newSession();
        await p.openFromHistory(id);
        return p.screen().analyses;
      },
    ],
  ] as const)('cancelling %s: every copy and the reopened session leave it out', async (_what, build) => {
    const p = await page(strategy);
    const removed = await build(p);
    expect(removed.length).toBeGreaterThan(0);
    await p.cancel();
    const id = p.state().sessionId;
    const screen = p.screen();
    for (const gone of removed) expect(JSON.stringify(screen.turns).includes(gone)).toBe(false);
    expectCopiesTellTheScreen(await p.copies(id), screen, removed);

    // The JSON file, imported and given a new analysis: only the analyses the user kept.
    const file = (await p.copies(id)).json;
    const { sessionId } = await p.importFile(JSON.parse(JSON.stringify(file)));
    await p.open(sessionId);
    expect(p.screen().analyses.length).toBe(screen.analyses.length);
    await p.analyse();
    const after = p.screen();
    expect(after.analyses.length).toBe(screen.analyses.length + 1);
    expectCopiesTellTheScreen(await p.copies(sessionId), after, removed);
  });

  test('an answer the fallback wrote: every copy names the model that wrote it, and counts its figures as the screen does', async () => {
    const p = await page(strategy, FALLBACK);
    await p.turns(2);
    await p.analyse();
    const asked = modelsOf(strategy)[0];
    const id = p.state().sessionId;
    const copies = await p.copies(id);
    const written = (turn: number) => `Answer of ${asked} in turn ${turn}`;
    const note = `${asked} did not answer (${FALLBACK.reason}); ${FALLBACK.standIn} answered in its place.`;

    // Markdown: the answer under the heading of the model that wrote it, the one asked in its note.
    const md = copies.markdown.split('\n');
    for (const turn of [0, 1]) {
      const at = md.findIndex((line) => line.startsWith(written(turn)));
      const heading = md
        .slice(0, at)
        .reverse()
        .find((line) => line.startsWith('#### '));
      expect(heading).toBe(`#### ${FALLBACK.standIn}`);
      expect(md.slice(md.lastIndexOf(heading!, at), at)).toContain(`*${note}*`);
    }
    expect(md).not.toContain(`#### ${asked}`);
    // The analysis too, written by the same stand-in.
    const model = md.findIndex((line) => line.startsWith('**Model:**'));
    expect(md.slice(model, model + 2)).toEqual([`**Model:** ${FALLBACK.standIn}`, `*${note}*`]);
    // Word: the turn heading and the answer's own heading name it, with the same note.
    const word = copies.word.text.split('\n');
    expect(word.filter((line) => line.includes(`—  ${FALLBACK.standIn} + `))).toHaveLength(2);
    expect(word.filter((line) => line === note)).toHaveLength(3);
    expect(word).toContain(`Model : ${FALLBACK.standIn}`);
    expect(word).not.toContain(asked);
    // The analysis record: the answer's model wrote it, the model asked is named beside it.
    const responses = (copies.copy?.turns ?? []).flatMap((e) => (e.type === 'turn' ? (e.responses ?? []) : []));
    const standIn = expect.objectContaining({
      model_id: FALLBACK.standIn,
      asked_model_id: asked,
      fallback_reason: FALLBACK.reason,
    });
    expect(responses.filter((r) => r.response_text.startsWith(`Answer of ${asked} `))).toEqual([standIn, standIn]);
    expect(responses.filter((r) => r.model_id === asked)).toEqual([]);
    const analyses = (copies.copy?.turns ?? []).flatMap((e) => (e.type === 'synthesis' ? [e.synthesis] : []));
    expect(analyses).toEqual([standIn]);
    // The snapshot file keeps the record as stored, which the import and the screens read the same way.
    const outputs = (copies.json?.snapshot.turns ?? []).flatMap((t) =>
      t.cycles.flatMap((c) => c.steps.flatMap((st) => st.output_payload?.outputs ?? [])),
    );
    expect(outputs.filter((o) => o.fallback_model_id === FALLBACK.standIn)).toHaveLength(3);
    // The figures per model are the screen's.
    expectCopiesTellTheScreen(copies, p.screen(), []);
  });

  test.each([
    ['without an analysis', false, 'stored'],
    ['with an analysis', true, 'stored'],
    ["while another session's turn runs", true, 'busy'],
    ['after an import of its file', true, 'imported'],
  ] as const)('reopened %s: saved, and the row and the session line give one count', async (_what, analysis, how) => {
    const p = await page(strategy);
    await p.turns(2);
    if (analysis) await p.analyse();
    let id = p.state().sessionId;
    expect((await p.copies(id)).row?.turnCount).toBe(2);
    if (how === 'imported') {
      ({ sessionId: id } = await p.importFile(JSON.parse(JSON.stringify((await p.copies(id)).json))));
      expect((await p.copies(id)).row?.turnCount).toBe(2);
    }
    await p.session.newSession();
    let release = () => {};
    let running: Promise<void> = Promise.resolve();
    if (how === 'busy') {
      await p.turns(1);
      release = p.service.holdRequests();
      running = p.session.continueTurn();
    }
    await p.openFromHistory(id);
    release();
    await running;
    // The other session's result is saved to it once the opened one is shown: its status holds 2 s.
    if (how === 'busy') await new Promise((r) => setTimeout(r, 2100));
    expect(p.state().sessionId).toBe(id);
    expect(p.state().saveStatus).toBe('idle');
    expect(p.screen().debateTurns).toBe(2);
    expect((await p.copies(id)).row?.turnCount).toBe(2);
  });
});
