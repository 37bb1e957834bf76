// A long stored session opened from the history: its last turn at the top of the
// column, drawn whole, and nothing written to storage by opening it; scrolled
// through, the turns on screen are drawn.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';
import { answerCycles } from './storedTurns';

const MODELS = ['gpt-4o', 'mistral-large-latest'];
const TURNS = 60;
const WORDS = 'the argument rests on evidence that neither model has yet weighed against its own premise'.split(' ');

function answer(seed: number, length: number): string {
  const words = Array.from({ length }, (_, i) => WORDS[(seed + 7 * i) % WORDS.length]);
  const half = length / 2;
  return `## Point ${seed}\n\n${words.slice(0, half).join(' ')}.\n\n- Risk: a claim\n- Gain: another\n\n${words.slice(half).join(' ')}.`;
}

/** The stored session, each answer of `length` words. */
function storedSession(length = 260) {
  return {
    id: 'long-session',
    title: 'A long debate',
    createdAt: '2026-01-01T09:00:00.000Z',
    updatedAt: '2026-01-01T09:00:00.000Z',
    strategyId: 'cross_dialogue_adaptive',
    turnCount: TURNS,
    tokens_total: 300 * TURNS,
    tokens_in: 100 * TURNS,
    tokens_out: 200 * TURNS,
    cost_total: 0.002 * TURNS,
    latency_total: 1800 * TURNS,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    config: { selectedModels: MODELS, initialPrompt: 'Should cities ban cars?', debateMode: 'balanced' },
    turns: Array.from({ length: TURNS }, (_, i) => ({
      turn_index: i,
      turn_id: `turn-${i}`,
      created_at: '2026-01-01T10:00:00Z',
      user_message: i === 0 ? 'Should cities ban cars?' : null,
      strategy_id: 'cross_dialogue_adaptive',
      strategy_params: { action: i === 0 ? 'initial' : 'continue', selected_models: MODELS, debate_mode: 'balanced' },
      cycles: answerCycles(MODELS, (_model, k) => ({
        response_text: answer(2 * i + k, length),
        tokens_in: 100,
        tokens_out: 200,
        cost_eur: 0.001,
        latency_ms: 900,
      })),
    })),
  };
}

/** Where the last turn starts in the column, whether the column is at its end, what is drawn in view. */
function onScreen(page: Page) {
  return page.evaluate((last) => {
    const column = document.querySelector<HTMLElement>('[data-main-scroll]')!;
    const box = column.getBoundingClientRect();
    const inView = (e: Element) => {
      const r = e.getBoundingClientRect();
      return r.height > 0 && r.bottom > box.top && r.top < box.bottom;
    };
    const card = document.querySelector(`[data-testid=turn-card][data-turn-index="${last}"]`);
    return {
      lastTop: card ? Math.round(card.getBoundingClientRect().top - box.top) : null,
      atEnd: column.scrollTop >= column.scrollHeight - column.clientHeight - 2,
      empty: [...column.querySelectorAll('[data-placeholder], [aria-busy="true"]')].filter(inView).length,
      drawn: [...column.querySelectorAll<HTMLElement>('[data-testid=turn-card]')]
        .filter(inView)
        .map((e) => Number(e.dataset.turnIndex)),
    };
  }, TURNS - 1);
}

/**
 * Stores the session, opens it from its history row and lets it settle. Notes the storage keys written
 * from the click (`written`), the turns drawn in the list's first commit (`firstDrawn`), and those its
 * first painted frame draws out of view (`paintedOutOfView`).
 */
async function openFromHistory(page: Page, session: ReturnType<typeof storedSession>) {
  await page.goto('/');
  await page.evaluate((session) => {
    localStorage.setItem(
      'quillastro-session-snapshots',
      JSON.stringify({ state: { sessions: { [session.id]: session } }, version: 1 }),
    );
    localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true }));
  }, session);
  await page.reload();
  await page.getByTestId('history-row').first().waitFor();
  await page.evaluate(() => {
    const written: string[] = [];
    (window as unknown as { written: string[] }).written = written;
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key: string, value: string) {
      written.push(key);
      return setItem.call(this, key, value);
    };
    const drawn = () =>
      [...document.querySelectorAll<HTMLElement>('[data-main-scroll] [data-list-entry]:not([data-placeholder])')].map(
        (e) => ({ position: Number(e.dataset.listEntry), rect: e.getBoundingClientRect() }),
      );
    // The turns drawn in the list's first commit, and those its first painted frame draws out of view:
    // checked after that frame's layout, before its paint (an observer made after the list's).
    const observer = new MutationObserver(() => {
      if (!document.querySelector('[data-main-scroll] [data-list-entry]')) return;
      observer.disconnect();
      const w = window as unknown as { firstDrawn: number[]; paintedOutOfView: number[] };
      w.firstDrawn = drawn().map((e) => e.position);
      const sentinel = document.createElement('div');
      sentinel.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px';
      document.body.append(sentinel);
      const painted = new ResizeObserver(() => {
        painted.disconnect();
        sentinel.remove();
        const box = document.querySelector('[data-main-scroll]')!.getBoundingClientRect();
        w.paintedOutOfView = drawn()
          .filter(({ rect }) => rect.bottom <= box.top || rect.top >= box.bottom)
          .map((e) => e.position);
      });
      painted.observe(sentinel);
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });

  await page.getByTestId('history-row-preview').click();
  await page.locator(`[data-testid=turn-card][data-turn-index="${TURNS - 1}"]`).waitFor();
  await page.waitForTimeout(2500);
}

/** The drawn turns wholly above or below the column's visible part. */
const drawnOutOfView = (page: Page) =>
  page.evaluate(() => {
    const box = document.querySelector('[data-main-scroll]')!.getBoundingClientRect();
    return [...document.querySelectorAll<HTMLElement>('[data-main-scroll] [data-list-entry]:not([data-placeholder])')]
      .filter((e) => e.getBoundingClientRect().bottom <= box.top || e.getBoundingClientRect().top >= box.bottom)
      .map((e) => Number(e.dataset.listEntry));
  });

test('a long session opens at its end, drawn whole, writing nothing; its start and middle are drawn when scrolled to', async ({
  page,
}) => {
  await openFromHistory(page, storedSession());
  const opened = await onScreen(page);
  // Its start under the sticky session line, or lower where the column cannot scroll further.
  expect(opened.lastTop! >= 0 && (opened.lastTop! <= 160 || opened.atEnd), JSON.stringify(opened)).toBe(true);
  expect(opened.empty).toBe(0);
  // The turn whose end shows under the sticky lines is drawn with the last, not a frame later.
  expect(await page.evaluate(() => (window as unknown as { firstDrawn: number[] }).firstDrawn)).toEqual([
    TURNS - 2,
    TURNS - 1,
  ]);
  // The column's content shorter for a moment (a text drawn anew), then taller: the engine pulls the position
  // back to fit meanwhile, which is no scroll of the user's; the end stays shown.
  await page.evaluate((last) => {
    const column = document.querySelector<HTMLElement>('[data-main-scroll]')!;
    const content = column.firstElementChild as HTMLElement;
    content.style.maxHeight = `${column.scrollTop}px`;
    content.style.overflow = 'hidden';
    void column.scrollTop;
    content.style.maxHeight = '';
    content.style.overflow = '';
    const more = document.createElement('div');
    more.style.height = '400px';
    document.querySelector(`[data-testid=turn-card][data-turn-index="${last}"]`)!.appendChild(more);
  }, TURNS - 1);
  await page.waitForTimeout(1000);
  const redrawn = await onScreen(page);
  expect(redrawn.lastTop! >= 0 && redrawn.lastTop! <= 160, JSON.stringify(redrawn)).toBe(true);
  const written = await page.evaluate(() => (window as unknown as { written: string[] }).written);
  expect(
    written.filter(
      (key) =>
        key.startsWith('quillastro-session') ||
        key === 'quillastro-turns-mini-cache-v1' ||
        key === 'quillastro-orchestration-storage',
    ),
  ).toEqual([]);

  for (const [top, turn] of [
    ['0', 0],
    ['column.scrollHeight / 2', null],
  ] as const) {
    await page.evaluate((to) => {
      const column = document.querySelector<HTMLElement>('[data-main-scroll]')!;
      column.scrollTop = to === '0' ? 0 : column.scrollHeight / 2;
    }, top);
    await page.waitForTimeout(1000);
    const shown = await onScreen(page);
    expect(shown.empty, JSON.stringify(shown)).toBe(0);
    expect(shown.drawn.length).toBeGreaterThan(0);
    if (turn !== null) expect(shown.drawn).toContain(turn);
  }
});

test('a session of short turns opened: its first frame draws the turns in view and no more, those above come next', async ({
  page,
}) => {
  await openFromHistory(page, storedSession(12));
  expect(await page.evaluate(() => (window as unknown as { paintedOutOfView: number[] }).paintedOutOfView)).toEqual([]);
  // Drawn ahead once shown, ready for a scroll.
  expect((await drawnOutOfView(page)).length).toBeGreaterThan(0);
});
