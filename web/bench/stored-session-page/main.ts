// Served beside the built interface, on its origin, so that both read the same
// storage. It stores what the benchmarks open (through the interface's own
// store, so the stored value is the one the program writes), and it is the
// floor: a history row whose click reads the same stored value (the index in
// local storage, the payload in the database), takes the turns and draws their
// answers with markdown-it into cards of the interface's classes and style sheet.
import '../../styles.css';
import MarkdownIt from 'markdown-it';
import type { Turn } from '../../core/service/types';
import type { SessionMeta, SessionSnapshot } from '../../core/sessions/types';
import { sessionStorageAdapter } from '../../core/sessions/sessionStorageAdapter';
import { sessionMapWritten } from '../../state/sessions/compressedSessionStorage';
import { useSessionStore } from '../../state/sessions/useSessionStore';

const DATABASE = 'quillastro-sessions';
const PAYLOADS = 'sessionPayloads';
const METAS_KEY = 'quillastro-session-metas';
const words = 'the argument rests on evidence that neither model has yet weighed against its own premise'.split(' ');

/** About `chars` characters of Markdown prose with a heading, paragraphs, a list and some emphasis. */
function answer(seed: number, chars: number): string {
  let text = `## Point ${seed}\n\n`;
  let i = seed;
  while (text.length < chars) {
    text +=
      (i % 11 === 0 ? '**' : '') +
      words[i % words.length] +
      (i % 11 === 0 ? '**' : '') +
      (i % 97 === 0 ? '.\n\n- Risk: a claim\n- Gain: another\n\n' : ' ');
    i += 7;
  }
  return text;
}

const MODELS = ['gpt-4o', 'claude-sonnet-4-6'];

function turn(index: number): Turn {
  return {
    turn_index: index,
    turn_id: `turn-${index}`,
    created_at: '2026-12-01T10:00:00Z',
    user_message: index === 0 ? 'Should cities ban cars from their centres?' : null,
    strategy_id: 'cross_dialogue_adaptive',
    strategy_params: {
      action: index === 0 ? 'initial' : 'continue',
      selected_models: MODELS,
      debate_mode: 'balanced',
    },
    cycles: [
      {
        index: 0,
        steps: MODELS.map((model, m) => ({
          step_type: 'generate',
          executor: 'llm',
          model_ids: [model],
          prompt_frame_id: null,
          output_payload: {
            outputs: [
              {
                model_id: model,
                response_text: answer(index * 2 + m, 2500),
                tokens_in: 1500,
                tokens_out: 600,
                cost_eur: 0.01,
                latency_ms: 900,
              },
            ],
            metrics:
              m === 0
                ? {
                    tokens_in_total_turn: 3000,
                    tokens_out_total_turn: 1200,
                    tokens_total_turn: 4200,
                    cost_eur_turn: 0.02,
                    adaptive_metrics: { interaction_depths: [20 + (index % 20), 30 - (index % 15)] },
                  }
                : undefined,
          },
        })),
      },
    ],
  } as Turn;
}

function snapshot(id: string, turnCount: number, minute: number): SessionSnapshot {
  const when = new Date(Date.UTC(2026, 0, 1, 0, minute)).toISOString();
  return {
    id,
    title: `Stored session ${id}`,
    createdAt: when,
    updatedAt: when,
    strategyId: 'cross_dialogue_adaptive',
    tokens_total: 4200 * turnCount,
    tokens_in: 3000 * turnCount,
    tokens_out: 1200 * turnCount,
    cost_total: 0.02 * turnCount,
    latency_total: 1800 * turnCount,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    turnCount,
    turns: Array.from({ length: turnCount }, (_, i) => turn(i)),
    config: {
      selectedModels: MODELS,
      systemPrompts: {},
      initialPrompt: 'Should cities ban cars from their centres?',
      debateMode: 'balanced',
    },
  } as SessionSnapshot;
}

function deleteDatabase(): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(DATABASE);
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error ?? new Error('the database could not be deleted'));
    request.onblocked = () => reject(new Error('the database is open in another page'));
  });
}

async function clearStorage(): Promise<void> {
  await deleteDatabase();
  localStorage.clear();
  sessionStorage.clear();
  useSessionStore.setState({ sessions: {} });
  // The history panel open, as a user who opens sessions from it keeps it.
  localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true }));
}

/**
 * Leaves in storage one session of `turns` turns (the newest), and `others` small
 * sessions beside it, each as the program stores it (index entry, map entry, database record). Resolves with its id.
 */
async function storeSessions({ turns, others = 0 }: { turns: number; others?: number }): Promise<string> {
  await clearStorage();
  for (let i = 0; i < others; i += 1) {
    // An index entry and a map entry, as a session whose payload is in the database has.
    const s = snapshot(`other-${i}`, 0, i);
    s.turnCount = 12;
    s.title = `Session ${i}: ${answer(i, 60).replace(/[#*\n]/g, '')}`;
    useSessionStore.setState((state) => ({ sessions: { ...state.sessions, [s.id]: { ...s, turns: [] } } }));
  }
  if (others > 0) {
    const metas: Record<string, SessionMeta> = {};
    for (const [id, s] of Object.entries(useSessionStore.getState().sessions)) metas[id] = indexEntryOf(s);
    localStorage.setItem(METAS_KEY, JSON.stringify(metas));
    await sessionMapWritten();
    // Their payloads too: the start drops from the list a session no storage holds.
    for (const id of Object.keys(metas)) {
      const { config } = useSessionStore.getState().sessions[id];
      await sessionStorageAdapter.savePayloadToIndexedDB(id, { turns: [], config });
    }
  }
  const id = turns > 0 ? 'stored-session' : '';
  if (turns > 0) await useSessionStore.getState().saveSession(snapshot(id, turns, others + 1));
  // Nothing of this page's run is left in its session storage.
  sessionStorage.clear();
  return id;
}

function indexEntryOf(s: SessionSnapshot): SessionMeta {
  return {
    id: s.id,
    title: s.title,
    createdAt: s.createdAt,
    updatedAt: s.updatedAt,
    strategyId: s.strategyId,
    tokens_total: s.tokens_total,
    tokens_in: s.tokens_in,
    tokens_out: s.tokens_out,
    cost_total: s.cost_total,
    latency_total: s.latency_total,
    turnCount: 12,
    turnCountTotal: 12,
    storageBackend: 'indexeddb',
    compressionUsed: false,
    turnsStoredCount: 12,
    isTruncated: false,
    turnIndexRangeStored: [0, 11],
    lastSavedAt: s.updatedAt,
  };
}

// ---------------------------------------------------------------- the floor

const md = new MarkdownIt({ html: false, linkify: true });

function readPayload(id: string): Promise<{ turns?: Turn[] } | undefined> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(DATABASE);
    open.onerror = () => reject(open.error ?? new Error('the database did not open'));
    open.onsuccess = () => {
      const db = open.result;
      const get = db.transaction(PAYLOADS, 'readonly').objectStore(PAYLOADS).get(id);
      get.onerror = () => reject(get.error ?? new Error('no payload'));
      get.onsuccess = () => {
        db.close();
        resolve(get.result as { turns?: Turn[] } | undefined);
      };
    };
  });
}

const escape = (text: string) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);

/** A turn's card: its header, and each answer under its model's name, in the view's classes. */
function card(t: Turn, position: number): string {
  const answers = (t.cycles ?? []).flatMap((cycle) =>
    (cycle.steps ?? []).flatMap((step) =>
      ((step.output_payload?.outputs ?? []) as { model_id?: string; response_text?: string }[]).map(
        (o) =>
          `<div class="rounded-md border border-border bg-white p-3 min-w-0"><div class="text-sm font-semibold">${escape(
            o.model_id ?? '',
          )}</div><hr class="my-2 border-border" /><div class="markdown-content prose prose-sm max-w-none text-black text-sm">${md.render(
            o.response_text ?? '',
          )}</div></div>`,
      ),
    ),
  );
  return `<div data-list-entry="${position}" style="padding-bottom:16px"><div class="pl-3"><div class="rounded-lg p-4 shadow-sm" style="background-color:#f5f6f4"><div class="mb-3 text-sm">Turn ${
    position + 1
  }</div><div class="grid grid-cols-1 gap-3 md:grid-cols-2">${answers.join('')}</div></div></div></div>`;
}

/** The floor's page: one history row and the scrolling column. */
function floorPage(): HTMLElement {
  document.getElementById('root')!.innerHTML = `<div class="flex h-screen bg-[#f5f5f3]">
    <aside class="w-96 shrink-0 p-2"><div data-testid="history-row" class="rounded-md bg-[#f5f6f4]">
      <button type="button" class="block w-full px-2 py-[7px] text-left text-xs">Stored session</button></div></aside>
    <main class="min-w-0 flex-1 overflow-hidden"><div data-main-scroll class="h-full overflow-auto px-6 py-4">
      <div class="mx-auto max-w-6xl" id="floor-list"></div></div></main></div>`;
  return document.getElementById('floor-list')!;
}

/**
 * The floor of opening a session: a click on its row reads the stored value and
 * draws the answers of the turns at `positions` (those the view shows), all at
 * once, the last one starting `lastTop` pixels from the column's top as in the view.
 */
function armFloor(id: string, positions: number[], lastTop: number): void {
  const list = floorPage();
  const column = document.querySelector<HTMLElement>('[data-main-scroll]')!;
  document.querySelector('[data-testid=history-row] button')!.addEventListener('click', () => {
    const metas: unknown = JSON.parse(localStorage.getItem(METAS_KEY) ?? '{}');
    void readPayload(id).then((payload) => {
      const turns = payload?.turns ?? [];
      if (!metas || turns.length === 0) throw new Error('nothing stored');
      list.innerHTML = positions.map((p) => card(turns[p], p)).join('');
      const last = list.lastElementChild as HTMLElement;
      column.scrollTop = last.getBoundingClientRect().top - column.getBoundingClientRect().top - lastTop;
    });
  });
}

/** The floor of scrolling: every answer of the stored session drawn in the column. */
async function drawWholeFloor(id: string): Promise<number> {
  const list = floorPage();
  const turns = (await readPayload(id))?.turns ?? [];
  list.innerHTML = turns.map((t, p) => card(t, p)).join('');
  return turns.length;
}

Object.assign(window, { storeSessions, armFloor, drawWholeFloor, floorReady: true });
