// Runs in Chromium: times the real session storage against the browser's own storage.
// With "?page-thread" the page has no workers, so the map is compressed on the page
// thread as where workers do not exist.
import type { Turn } from '../../core/service/types';
import { loadSessionUnifiedAsync } from '../../state/sessions/sessionLoaders';
import { sessionStorageAdapter } from '../../core/sessions/sessionStorageAdapter';
import type { SessionMeta, SessionSnapshot } from '../../core/sessions/types';
import { sessionMapWritten } from '../../state/sessions/compressedSessionStorage';
import { useSessionStore } from '../../state/sessions/useSessionStore';

const words = 'the argument rests on evidence that neither model has yet weighed against its own premise'.split(' ');

/** An answer of about `chars` characters of prose with paragraphs. */
function answer(seed: number, chars: number): string {
  let text = '';
  let i = seed;
  while (text.length < chars) {
    text += words[i % words.length] + (i % 97 === 0 ? '.\n\n' : i % 13 === 0 ? '. ' : ' ');
    i += 7;
  }
  return text;
}

/** About `chars` characters of words drawn at random (seeded): prose that compresses as prose does. */
function randomProse(seed: number, chars: number): string {
  const vocabulary = Array.from({ length: 4000 }, (_, i) => (i * 2654435761).toString(36).slice(0, 3 + (i % 8)));
  const parts: string[] = [];
  let state = seed >>> 0 || 1;
  let length = 0;
  while (length < chars) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    const word = vocabulary[state % vocabulary.length] + (state % 17 === 0 ? '. ' : ' ');
    parts.push(word);
    length += word.length;
  }
  return parts.join('').slice(0, chars);
}

function turn(index: number, models: string[]): Turn {
  return {
    turn_index: index,
    turn_id: `turn-${index}`,
    created_at: new Date().toISOString(),
    strategy_id: 'cross_dialogue_adaptive',
    strategy_params: { action: index === 0 ? 'initial' : 'continue', selected_models: models, debate_mode: 'balanced' },
    cycles: [
      {
        index: 0,
        steps: models.map((model, m) => ({
          step_type: 'generate',
          executor: 'llm',
          model_ids: [model],
          prompt_frame_id: null,
          output_payload: {
            outputs: [
              {
                model_id: model,
                // Answers of 1,500 to 4,500 characters, some with reasoning.
                response_text: answer(index * 3 + m, 1500 + ((index * 7919 + m * 104729) % 3000)),
                reasoning: index % 4 === 0 ? answer(index + m, 800) : undefined,
                tokens_in: 2400,
                tokens_out: 700,
                latency_ms: 9000,
                cost_eur: 0.004,
              },
            ],
            metrics: {
              tokens_in_total_turn: 4800,
              tokens_out_total_turn: 1400,
              tokens_total_turn: 6200,
              cost_eur_turn: 0.008,
            },
          },
        })),
      },
    ],
  };
}

function snapshot(id: string, turnCount: number): SessionSnapshot {
  const models = ['gpt-4o', 'claude-sonnet-4-6'];
  const turns = Array.from({ length: turnCount }, (_, i) => turn(i, models));
  const now = new Date().toISOString();
  return {
    id,
    title: `Benchmark ${id}`,
    createdAt: now,
    updatedAt: now,
    strategyId: 'cross_dialogue_adaptive',
    tokens_total: 6200 * turnCount,
    tokens_in: 4800 * turnCount,
    tokens_out: 1400 * turnCount,
    cost_total: 0.008 * turnCount,
    latency_total: 18000 * turnCount,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    turnCount,
    turns,
    config: { selectedModels: models, initialPrompt: 'Is a debate between models useful?', debateMode: 'balanced' },
  };
}

/** The index entry of a stored session of 12 turns whose payload is in the database. */
function indexEntryOf(s: SessionSnapshot): SessionMeta {
  return {
    id: s.id,
    title: s.title,
    createdAt: s.createdAt,
    updatedAt: s.updatedAt,
    strategyId: s.strategyId,
    tokens_total: 1,
    tokens_in: 1,
    tokens_out: 0,
    cost_total: 0.1,
    latency_total: 10,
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

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function run(rounds: number) {
  localStorage.clear();
  const big = snapshot('big-session', 500);
  const jsonChars = JSON.stringify(big).length;
  const save: number[] = [];
  const load: number[] = [];
  for (let r = 0; r < rounds; r += 1) {
    let t = performance.now();
    await useSessionStore.getState().saveSession({ ...big, updatedAt: new Date().toISOString() });
    save.push(performance.now() - t);
    t = performance.now();
    const loaded = await loadSessionUnifiedAsync(big.id);
    load.push(performance.now() - t);
    if (!loaded.success || loaded.turns.length !== 500) throw new Error('load back failed');
  }

  // 1,000 stored sessions: their index entries and the store's meta-only map.
  const metas: Record<string, SessionMeta> = {};
  const entries: Record<string, SessionSnapshot> = {};
  for (let i = 0; i < 1000; i += 1) {
    const s = snapshot(`s-${i}`, 0);
    s.updatedAt = new Date(Date.UTC(2025, 0, 1, 0, i)).toISOString();
    s.turnCount = 12;
    metas[s.id] = indexEntryOf(s);
    entries[s.id] = s;
  }
  localStorage.setItem('quillastro-session-metas', JSON.stringify(metas));
  let t = performance.now();
  useSessionStore.setState({ sessions: entries });
  await sessionMapWritten();
  const mapWriteMs = performance.now() - t;
  const list: number[] = [];
  let listed = 0;
  for (let r = 0; r < rounds; r += 1) {
    t = performance.now();
    listed = useSessionStore.getState().getAllSessions().length;
    list.push(performance.now() - t);
  }
  const adapterList: number[] = [];
  for (let r = 0; r < rounds; r += 1) {
    t = performance.now();
    sessionStorageAdapter.listSessions();
    adapterList.push(performance.now() - t);
  }
  return {
    jsonChars,
    saveMs: median(save),
    loadMs: median(load),
    listed,
    listMs: median(list),
    adapterListMs: median(adapterList),
    mapWriteMs,
    mapChars: mapStoredChars(),
  };
}

/** Characters the session map takes in local storage: its entries' values and the value of earlier versions. */
function mapStoredChars(): number {
  let chars = 0;
  for (const key of Object.keys(localStorage)) {
    if (key.startsWith('quillastro-session-entry:') || key === 'quillastro-session-snapshots')
      chars += localStorage.getItem(key)?.length ?? 0;
  }
  return chars;
}

/**
 * Map writes with 1,000 stored sessions: the time each write takes on the page
 * thread, the long tasks (over 50 ms) seen while saving, and the time until the
 * new value is in local storage.
 */
async function runMapWrites(writes: number) {
  localStorage.clear();
  const entries: Record<string, SessionSnapshot> = {};
  for (let i = 0; i < 1000; i += 1) {
    const s = snapshot(`s-${i}`, 0);
    s.title = `Session ${i}: ${answer(i, 60)}`;
    s.updatedAt = new Date(Date.UTC(2025, 0, 1, 0, i)).toISOString();
    s.turnCount = 12;
    entries[s.id] = s;
  }
  useSessionStore.setState({ sessions: entries });
  await sessionMapWritten();
  await new Promise((done) => setTimeout(done, 300));

  const longTasks: number[] = [];
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longTasks.push(entry.duration);
  });
  observer.observe({ type: 'longtask' });
  const onThread: number[] = [];
  const untilStored: number[] = [];
  for (let r = 0; r < writes; r += 1) {
    const id = `s-${r}`;
    const t = performance.now();
    useSessionStore.setState((state) => ({
      sessions: {
        ...state.sessions,
        [id]: { ...state.sessions[id], title: `Renamed ${r}`, updatedAt: new Date().toISOString() },
      },
    }));
    onThread.push(performance.now() - t);
    await sessionMapWritten();
    untilStored.push(performance.now() - t);
    // The user's next action comes later than this.
    await new Promise((done) => setTimeout(done, 100));
  }
  await new Promise((done) => setTimeout(done, 200));
  observer.disconnect();
  return {
    writes,
    mapChars: mapStoredChars(),
    onThreadMedian: median(onThread),
    onThreadMax: Math.max(...onThread),
    untilStoredMedian: median(untilStored),
    longTasks: longTasks.length,
    longestTask: longTasks.length ? Math.max(...longTasks) : 0,
  };
}

/**
 * One save of a 20-turn session with 1,000 sessions stored, one of which holds a
 * 3 MB field in its configuration (`withLargeField`), or none: the time the save
 * takes on the page thread and until it resolves (payload, index and map stored).
 */
async function runSaveCost(rounds: number, withLargeField: boolean) {
  localStorage.clear();
  useSessionStore.setState({ sessions: {} });
  const entries: Record<string, SessionSnapshot> = {};
  const metas: Record<string, SessionMeta> = {};
  for (let i = 0; i < 1000; i += 1) {
    const s = snapshot(`s-${i}`, 0);
    s.title = `Session ${i}: ${answer(i, 60)}`;
    s.updatedAt = new Date(Date.UTC(2025, 0, 1, 0, i)).toISOString();
    s.turnCount = 12;
    if (withLargeField && i === 500) s.config = { ...s.config, initialPrompt: randomProse(i, 3_000_000) };
    entries[s.id] = s;
    metas[s.id] = indexEntryOf(s);
  }
  localStorage.setItem('quillastro-session-metas', JSON.stringify(metas));
  useSessionStore.setState({ sessions: entries });
  await sessionMapWritten();
  await new Promise((done) => setTimeout(done, 300));

  const saved = snapshot('saved-session', 20);
  const onThread: number[] = [];
  const untilSaved: number[] = [];
  for (let r = 0; r < rounds; r += 1) {
    const t = performance.now();
    const saving = useSessionStore.getState().saveSession({ ...saved, updatedAt: new Date().toISOString() });
    onThread.push(performance.now() - t);
    await saving;
    untilSaved.push(performance.now() - t);
    await new Promise((done) => setTimeout(done, 100));
  }
  return {
    storedChars: Object.keys(localStorage).reduce(
      (n, key) => n + key.length + (localStorage.getItem(key)?.length ?? 0),
      0,
    ),
    onThreadMedian: median(onThread),
    untilSavedMedian: median(untilSaved),
  };
}

if (new URLSearchParams(location.search).has('page-thread')) Reflect.deleteProperty(window, 'Worker');

Object.assign(window, { runSessionBench: run, runMapWriteBench: runMapWrites, runSaveCostBench: runSaveCost });
