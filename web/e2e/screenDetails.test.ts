// What a user meets on the screens, checked in the browser against the real
// service and the fake provider: who wrote an answer, a session being opened,
// questions whose buttons name what they do, lists that can be reached, a
// keyboard that keeps its place, and lines that fit the smallest window.
import type { Page } from '@playwright/test';
import { chooseCrossModels, enterProviderKeys, expect, test, withFakeProvider } from './fixtures';
import { answerCycles } from './storedTurns';

const OPENAI_KEY = 'sk-e2e-openai-39ab';
const MISTRAL_KEY = 'e2e-mistral-39cd';
const ASKED = 'gpt-4o';
const STAND_IN = 'gpt-4o-mini';
const OTHER = 'mistral-large-latest';
const SUBJECT = 'Should cities ban cars from their centres?';

/** Opens the page with the history panel open, enters the keys and syncs the model lists. */
async function openWithKeys(page: Page) {
  await page.goto('/');
  await page.evaluate(() => localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true })));
  await page.reload();
  await enterProviderKeys(page, { openai: OPENAI_KEY, mistral: MISTRAL_KEY });
  await page.getByTestId('cross-sync-models').click();
  await expect(page.getByTestId('cross-sync-dialog')).toContainText('Mistral:', { timeout: 30_000 });
  await page.getByTestId('cross-sync-dialog-close').click();
}

/** Chooses the two models without context summary and types the subject. */
async function configure(page: Page, models: readonly [string, string] = [ASKED, OTHER]) {
  await chooseCrossModels(page, models);
  await page.getByTestId('cross-advanced-open').click();
  const dialog = page.getByTestId('cross-advanced-dialog');
  await dialog.locator('#context-summary-toggle').uncheck();
  await dialog.getByTestId('cross-advanced-dialog-close').click();
  await page.getByTestId('cross-subject').fill(SUBJECT);
}

/** The model asked is overloaded: its provider's fallback answers for it. */
const FALLBACK_SCRIPT = {
  models: {
    [ASKED]: { error: { kind: 'overloaded' } },
    [STAND_IN]: { texts: ['Stand-in answer {n}.'] },
    [OTHER]: { texts: ['Other answer {n}.'] },
  },
};

const rowOf = (page: Page, subject: string) => page.getByTestId('history-row').filter({ hasText: subject });

/** Reloads the page and opens the debate on the subject from the history. */
async function reopenAfterReload(page: Page) {
  await page.reload();
  await rowOf(page, SUBJECT.slice(0, 30)).getByTestId('history-row-preview').click();
}

const answerOf = (page: Page, model: string) =>
  page.locator(`[data-testid="turn-response"][data-model-id="${model}"]`).last();

test('an answer written by the fallback model names it, with the reason, also once the session is reopened', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, FALLBACK_SCRIPT);
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  await openWithKeys(page);
  await configure(page);
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Stand-in answer 1.')).toBeVisible({ timeout: 30_000 });

  const check = async () => {
    const box = answerOf(page, ASKED);
    await expect(box).toContainText('Stand-in answer 1.');
    const mark = box.getByText('Answered by GPT-4o mini');
    await expect(mark).toBeVisible();
    await expect(answerOf(page, OTHER).getByText(/Answered by/)).toHaveCount(0);
    const reason = page.getByRole('tooltip');
    // A card that moves under the pointer (the page scrolling to the end) closes its tooltip: point at it again.
    await expect(async () => {
      await page.mouse.move(0, 0);
      await mark.hover();
      await expect(reason).toBeVisible({ timeout: 1_500 });
    }).toPass({ timeout: 15_000 });
    await expect(reason).toContainText(/^GPT-4o did not answer \(.+\); GPT-4o mini answered in its place\.$/);
    await page.mouse.move(0, 0);
  };
  // The turn is over: its cards no longer change under the pointer.
  await expect(page.getByTestId('cross-continue')).toBeEnabled({ timeout: 30_000 });
  await check();

  // Reopened from the history after a reload, the card still says who wrote it.
  await expect(page.getByTestId('cross-save')).toHaveAttribute('data-status', /saved|idle/);
  await reopenAfterReload(page);
  await check();
});

test('in a trilogue too, the cell of a model the fallback stood in for names who answered, also once reopened', async ({
  newPage,
  startProcess,
  service,
}) => {
  const models = [ASKED, STAND_IN, OTHER] as const;
  await withFakeProvider(startProcess, service, FALLBACK_SCRIPT);
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  await page.goto('/');
  await page.evaluate(() => localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true })));
  await page.reload();
  await page.getByRole('combobox', { name: 'Strategy' }).click();
  await page.getByRole('option', { name: 'Cross trilogue', exact: true }).click();
  await enterProviderKeys(page, { openai: OPENAI_KEY, mistral: MISTRAL_KEY });
  await page.getByTestId('trilogue-sync-models').click();
  await expect(page.getByTestId('trilogue-sync-dialog')).toContainText(/OpenAI:/i, { timeout: 30_000 });
  await page.getByTestId('trilogue-sync-dialog-close').click();
  for (const [i, slot] of (['A', 'B', 'C'] as const).entries()) {
    await page.getByTestId(`trilogue-slot-${slot}`).getByRole('button').first().click();
    await page.locator(`[role="option"][data-model-id="${models[i]}"]`).click();
  }
  await page.getByTestId('trilogue-advanced').click();
  await page.getByTestId('trilogue-summary-switch').uncheck();
  await page.getByTestId('trilogue-advanced-dialog-close').click();
  await page.getByTestId('trilogue-subject').fill(SUBJECT);
  await page.getByTestId('trilogue-launch').click();
  await expect(page.getByText('Other answer 1.')).toBeVisible({ timeout: 30_000 });

  const check = async () => {
    // The asked model's column: the stand-in's second answer of the run, marked as its.
    const cells = page.getByTestId('trilogue-cell').filter({ hasText: 'Answered by GPT-4o mini' });
    await expect(cells).toHaveCount(1);
    await expect(cells).toContainText('Stand-in answer');
    await cells.getByText('Answered by GPT-4o mini').hover();
    await expect(page.getByRole('tooltip')).toContainText(/^GPT-4o did not answer \(.+\); GPT-4o mini answered/);
    await page.mouse.move(0, 0);
  };
  await check();
  await page.getByTestId('trilogue-save').click();
  await expect(page.getByTestId('trilogue-save')).toHaveAttribute('data-status', /saved|idle/);
  await reopenAfterReload(page);
  await check();
});

test('a session opened from the history while a slow turn runs says so at once, on its row and over the screen', async ({
  newPage,
  startProcess,
  service,
}) => {
  const fake = await withFakeProvider(startProcess, service, {
    models: { [ASKED]: { texts: ['First {n}.'] }, [OTHER]: { texts: ['Second {n}.'] } },
  });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  await openWithKeys(page);
  await configure(page);
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Second 1.')).toBeVisible({ timeout: 30_000 });
  await expect(page.getByTestId('cross-save')).toHaveAttribute('data-status', /saved|idle/);

  // A second session, whose turn takes long.
  await page.getByTestId('cross-new-session').click();
  await fake.setScript({
    models: { [ASKED]: { texts: ['Late {n}.'] }, [OTHER]: { texts: ['Late {n}.'], latency_ms: 15_000 } },
  });
  await chooseCrossModels(page, [ASKED, OTHER]);
  await page.getByTestId('cross-subject').fill('A slow second debate');
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Late 1.')).toBeVisible({ timeout: 30_000 });

  // When the row and the screen first say "opening", against the click.
  await page.evaluate(() => {
    const seen: Record<string, number> = {};
    (window as unknown as { seen: typeof seen }).seen = seen;
    new MutationObserver(() => {
      const now = performance.now();
      if (document.querySelector('[data-testid="history-row"][aria-busy="true"]')) seen.row ??= now;
      if (document.querySelector('[data-testid="session-opening"]')) seen.screen ??= now;
    }).observe(document.body, { subtree: true, childList: true, attributes: true });
    document.addEventListener('click', () => (seen.click ??= performance.now()), { capture: true });
  });
  const first = rowOf(page, SUBJECT.slice(0, 30));
  await first.getByTestId('history-row-preview').click();
  await expect(page.getByText('Second 1.')).toBeVisible({ timeout: 30_000 });
  const seen = await page.evaluate(() => (window as unknown as { seen: Record<string, number> }).seen);
  expect(seen.row - seen.click, 'the row says so in the frame of the click').toBeLessThan(100);
  expect(seen.screen - seen.click, 'the screen says so in the frame of the click').toBeLessThan(100);
  await expect(first).toHaveAttribute('aria-current', 'true');
  await expect(page.getByTestId('session-opening')).toHaveCount(0);
  await expect(page.locator('[data-testid="history-row"][aria-busy="true"]')).toHaveCount(0);

  // A new session: no row stays marked.
  await page.getByTestId('cross-new-session').click();
  await expect(page.getByTestId('cross-subject')).toBeVisible();
  await expect(page.locator('[data-testid="history-row"][aria-current="true"]')).toHaveCount(0);

  // A row clicked, then "New session" in the same moment: the new session stays, however late the opening settles.
  await first.getByTestId('history-row-preview').click();
  await expect(page.getByText('Second 1.')).toBeVisible({ timeout: 30_000 });
  await expect(rowOf(page, 'A slow second debate')).toBeVisible({ timeout: 30_000 });
  await page.evaluate(() => {
    const row = [...document.querySelectorAll<HTMLElement>('[data-testid="history-row"]')].find((r) =>
      r.innerText.includes('A slow second debate'),
    );
    row!.querySelector<HTMLElement>('[data-testid="history-row-preview"]')!.click();
    document.querySelector<HTMLElement>('[data-testid="cross-new-session"]')!.click();
  });
  await expect(page.getByTestId('cross-subject')).toBeVisible({ timeout: 20_000 });
  // The opening would have landed by now.
  await page.waitForTimeout(2000);
  await expect(page.getByTestId('cross-subject')).toBeVisible();
  await expect(page.getByText('Late 1.')).toHaveCount(0);
  await expect(page.getByTestId('session-opening')).toHaveCount(0);
  await expect(page.locator('[data-testid="history-row"][aria-current="true"]')).toHaveCount(0);
});

test('the cancel question names its two actions; keeping keeps the entry, removing removes it', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, {
    models: { [ASKED]: { texts: ['First {n}.'] }, [OTHER]: { texts: ['Second {n}.'] } },
  });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  await openWithKeys(page);
  await configure(page);
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Second 1.')).toBeVisible({ timeout: 30_000 });
  await page.getByTestId('cross-continue').click();
  await expect(page.getByText('Second 2.')).toBeVisible({ timeout: 30_000 });
  const entries = page.locator('[data-list-entry]');
  await expect(entries).toHaveCount(2);

  const cancel = page.getByTestId('cross-cancel-last');
  await cancel.click();
  const question = page.getByRole('alertdialog', { name: 'Cancel “Cross turn #1”? It is removed from the session.' });
  await expect(question.getByRole('button')).toHaveText(['Keep', 'Remove']);
  await expect(question.getByRole('button', { name: 'Keep' })).toBeFocused();
  await question.getByRole('button', { name: 'Keep' }).click();
  await expect(question).toHaveCount(0);
  await expect(entries).toHaveCount(2);
  await expect(cancel, 'the focus goes back to the button that asked').toBeFocused();

  await cancel.click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await expect(entries).toHaveCount(1);
  await expect(page.getByText('Second 2.')).toHaveCount(0);
});

test('the summary model list opens over the advanced settings, whole, and a model from its end can be picked', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service);
  const page = await newPage({ locale: 'fr-FR', viewport: { width: 1150, height: 800 } });
  await page.goto('/');
  await page.getByTestId('settings-toggle').click();
  await page.getByRole('tab', { name: 'Clés API' }).click();
  await page.locator('[data-provider="openai"]').getByLabel('OpenAI').fill(OPENAI_KEY);
  await page.locator('[data-provider="mistral"]').getByLabel('Mistral').fill(MISTRAL_KEY);
  await page.getByTestId('settings-toggle').click();
  await page.getByTestId('cross-sync-models').click();
  await expect(page.getByTestId('cross-sync-dialog')).toContainText('Mistral', { timeout: 30_000 });
  await page.getByTestId('cross-sync-dialog-close').click();

  await chooseCrossModels(page, [ASKED, OTHER]);
  await page.getByTestId('cross-advanced-open').click();
  const dialog = page.getByRole('dialog', { name: 'Paramètres avancés' });
  // The temperature table's title and its button keep apart.
  const toggle = dialog.getByTestId('cross-temperature-table-toggle');
  const [title, show] = await toggle
    .locator(':scope > span')
    .evaluateAll((spans) => spans.map((e) => e.getBoundingClientRect()));
  expect(show.left - title.right, '"…par modèle" and "Afficher" do not run together').toBeGreaterThanOrEqual(8);
  const summary = dialog.getByRole('combobox', { name: 'Choisir un modèle de résumé...' });
  await summary.click();
  const list = page.getByRole('listbox');
  await expect(list).toBeVisible();
  const box = (await list.boundingBox())!;
  expect(box.height).toBeGreaterThan(200);
  expect(box.y + box.height).toBeLessThanOrEqual(800);
  // Drawn whole over the dialog: its last visible line is the list's own, not the dialog's clipped body.
  const onTop = await list.evaluate((element) => {
    const r = element.getBoundingClientRect();
    return element.contains(document.elementFromPoint(r.left + r.width / 2, r.bottom - 4));
  });
  expect(onTop, 'the list is drawn whole, not in a strip of the dialog').toBe(true);
  // Its end is reached by scrolling the list, not the dialog.
  const options = list.getByRole('option');
  const last = options.last();
  const name = (await last.innerText()).trim();
  await list.hover();
  await page.mouse.wheel(0, 5000);
  await expect(last).toBeInViewport();
  await last.click();
  await expect(list).toHaveCount(0);
  await expect(summary).toHaveText(name);
});

test('the keyboard keeps its place: after Continue pressed with Enter, and after an export chosen from the keyboard', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, {
    models: { [ASKED]: { texts: ['First {n}.'] }, [OTHER]: { texts: ['Second {n}.'], latency_ms: 800 } },
  });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  await openWithKeys(page);
  await configure(page);
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Second 1.')).toBeVisible({ timeout: 30_000 });

  const next = page.getByTestId('cross-continue');
  await next.focus();
  await page.keyboard.press('Enter');
  await expect(next).toBeDisabled();
  await expect(page.getByText('Second 2.')).toBeVisible({ timeout: 30_000 });
  await expect(next).toBeEnabled();
  await expect(next, 'the focus is back on Continue once the turn is in').toBeFocused();
  // The next Continue is one key away.
  await page.keyboard.press('Enter');
  await expect(page.getByText('Second 3.')).toBeVisible({ timeout: 30_000 });

  const trigger = page.getByTestId('cross-header-actions').getByRole('button', { name: 'Export' });
  await trigger.focus();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('menuitem', { name: 'Snapshot (JSON)' })).toBeFocused();
  await page.keyboard.press('ArrowDown');
  const download = page.waitForEvent('download');
  await page.keyboard.press('Enter');
  await download;
  await expect(page.getByTestId('export-menu')).toHaveCount(0);
  await expect(trigger, 'the focus is back on the export button').toBeFocused();
});

test('a failed continued turn is brought into view with its error', async ({ newPage, startProcess, service }) => {
  const fake = await withFakeProvider(startProcess, service, {
    models: { [ASKED]: { texts: [`${'Long first answer. '.repeat(800)}{n}`] }, [OTHER]: { texts: ['Second {n}.'] } },
  });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 800 } });
  await openWithKeys(page);
  await configure(page);
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Second 1.')).toBeVisible({ timeout: 30_000 });
  await page.waitForTimeout(2500);
  // The first model answers at once (the view goes to that turn), the other fails later.
  await fake.setScript({
    models: { [ASKED]: { texts: ['Short {n}.'] }, [OTHER]: { error: { kind: 'context_too_long' }, latency_ms: 2500 } },
  });
  await page.getByTestId('cross-continue').click();
  const error = page.getByTestId('cross-error');
  await expect(error).toContainText('cannot process such a long context', { timeout: 30_000 });
  await expect(error).toBeInViewport();
  // And it stays there once the list has settled.
  await page.waitForTimeout(2500);
  await expect(error).toBeInViewport();
});

/** A stored session as an earlier version may have kept it. */
function storedSession(id: string, title: string, strategyId: string, turnStrategy: string, models: readonly string[]) {
  const at = '2026-01-02T10:00:00.000Z';
  return {
    id,
    title,
    createdAt: at,
    updatedAt: at,
    strategyId,
    turnCount: 2,
    tokens_total: 1801,
    tokens_in: 1234,
    tokens_out: 567,
    cost_total: 0.0123,
    latency_total: 900,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    config: { initialPrompt: title, selectedModels: models },
    turns: [0, 1].map((index) => ({
      turn_index: index,
      turn_id: `${id}-${index}`,
      created_at: at,
      user_message: index === 0 ? title : undefined,
      strategy_id: turnStrategy,
      strategy_params: { action: index === 0 ? 'initial' : 'continue', selected_models: models },
      cycles: answerCycles(
        models,
        (model) => ({
          response_text: `${title}, turn ${index} of ${model}: ${'a fairly long answer '.repeat(12)}`,
          tokens_in: 617,
          tokens_out: 283,
          cost_eur: 0.00312,
          latency_ms: 450,
        }),
        () => ({
          metrics: { tokens_total_cumulative: 1801 * (index + 1), cost_eur_cumulative: 0.0123 * (index + 1) },
        }),
      ),
    })),
  };
}

async function withStored(page: Page, sessions: object[], width: number, language = 'en-US') {
  await page.goto('/');
  await page.evaluate(
    ([list, lang]) => {
      const map = Object.fromEntries((list as { id: string }[]).map((s) => [s.id, s]));
      localStorage.setItem('quillastro-session-snapshots', JSON.stringify({ state: { sessions: map }, version: 1 }));
      localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true }));
      localStorage.setItem('i18nextLng', lang as string);
    },
    [sessions, language] as const,
  );
  await page.setViewportSize({ width, height: 900 });
  await page.reload();
  await page.getByTestId('session-history').waitFor();
}

test('a session kept without a strategy: its row says so readably, and the picker names the screen it opens in', async ({
  newPage,
}) => {
  const page = await newPage({ locale: 'en-US' });
  const trilogue = storedSession('s-trilogue', 'A trilogue', 'cross_trilogue', 'cross_trilogue', [
    ASKED,
    STAND_IN,
    OTHER,
  ]);
  const older = storedSession('s-older', 'An older debate', 'unknown', 'cross_dialogue', [ASKED, OTHER]);
  await withStored(page, [trilogue, older], 1400);
  const olderRow = rowOf(page, 'An older debate');
  await expect(olderRow.getByTestId('history-row-details')).toHaveText(/^Unknown strategy \| 2 Turns/);

  await rowOf(page, 'A trilogue').getByTestId('history-row-preview').click();
  await expect(page.getByRole('main')).toHaveAttribute('data-strategy', 'cross_trilogue');
  await olderRow.getByTestId('history-row-preview').click();
  await expect(page.getByText(`An older debate, turn 1 of ${ASKED}:`)).toBeVisible({ timeout: 20_000 });
  await expect(page.getByRole('main')).toHaveAttribute('data-strategy', 'cross_dialogue');
  await expect(page.getByRole('combobox', { name: 'Strategy' })).toHaveText('Cross dialogue');
});

/** Texts that run out of their card or are cut inside it, with both sidebars open. */
async function overflowing(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const containers = [
      ...document.querySelectorAll<HTMLElement>('[data-testid="turn-card"], [data-testid="trilogue-turn-row"]'),
      document.getElementById('session-info-line'),
    ].filter((e): e is HTMLElement => e !== null);
    for (const container of containers) {
      const outer = container.getBoundingClientRect();
      for (const element of container.querySelectorAll<HTMLElement>('*')) {
        // What scrolls on purpose (a wide table, a code block) is not cut.
        if (element.closest('.overflow-x-auto, pre, svg')) continue;
        const r = element.getBoundingClientRect();
        if (r.width === 0 || r.height === 0) continue;
        const cut = element.scrollWidth > element.clientWidth + 1 && getComputedStyle(element).overflowX !== 'visible';
        if (r.right > outer.right + 1 || r.left < outer.left - 1 || cut)
          found.push(`${element.tagName}: ${element.innerText.slice(0, 60)}`);
      }
    }
    return found;
  });
}

/** Separators of the session line that open or close one of its lines, as the eye sees them. */
async function strandedSeparators(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const line = document.getElementById('session-info-line');
    if (!line) return ['no session line'];
    const isMark = (e: Element) => e.children.length === 0 && /^[|•]$/.test((e.textContent ?? '').trim());
    const glyph = (node: Node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      return [...range.getClientRects()].filter((r) => r.width > 0);
    };
    // What the eye sees of a mark: its glyph, where the point at its middle hits the mark itself.
    const seen = (e: Element) =>
      glyph(e).filter((r) => {
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return !!hit && (hit === e || e.contains(hit));
      });
    const words: DOMRect[] = [];
    const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent?.trim() || isMark(node.parentElement!)) continue;
      words.push(...glyph(node));
    }
    const found: string[] = [];
    for (const mark of [...line.querySelectorAll('*')].filter(isMark)) {
      for (const r of seen(mark)) {
        const middle = r.left + r.width / 2;
        const onLine = words.filter((w) => w.top < r.bottom - 2 && w.bottom > r.top + 2);
        if (!onLine.some((w) => w.right <= middle)) found.push(`"${mark.textContent}" opens a line`);
        if (!onLine.some((w) => w.left >= middle)) found.push(`"${mark.textContent}" closes a line`);
      }
    }
    return found;
  });
}

/** A French page at `width` px holding a cross dialogue and a trilogue of these models, both sidebars open. */
async function crossAndTrilogue(
  newPage: (options: { locale: string }) => Promise<Page>,
  width: number,
  crossModels: readonly string[],
  trilogueModels: readonly string[],
): Promise<Page> {
  const page = await newPage({ locale: 'fr-FR' });
  const cross = storedSession(
    's-cross',
    'Un débat croisé',
    'cross_dialogue_adaptive',
    'cross_dialogue_adaptive',
    crossModels,
  );
  const trilogue = storedSession('s-tri', 'Un trilogue', 'cross_trilogue', 'cross_trilogue', trilogueModels);
  await withStored(page, [cross, trilogue], width, 'fr-FR');
  await page.getByTestId('settings-toggle').click();
  await expect(page.getByTestId('right-sidebar')).toBeVisible();
  return page;
}

test('at every window width, no line of the session line begins or ends with a separator', async ({ newPage }) => {
  const page = await crossAndTrilogue(
    newPage,
    1150,
    ['claude-sonnet-4-5-20250929', 'gemini-3.1-flash-lite-preview'],
    ['claude-opus-4-5-20251101', 'gemini-3.1-pro-preview', 'gpt-4o-mini'],
  );
  for (const title of ['Un débat croisé', 'Un trilogue']) {
    await rowOf(page, title).getByTestId('history-row-preview').click();
    await expect(page.locator('#session-info-line')).toContainText(title === 'Un trilogue' ? 'GPT-4o mini' : 'Gemini');
    const found: string[] = [];
    for (let width = 1150; width <= 1900; width += 10) {
      await page.setViewportSize({ width, height: 900 });
      for (const problem of await strandedSeparators(page)) found.push(`${title} at ${width} px: ${problem}`);
    }
    expect(found).toEqual([]);
    await page.setViewportSize({ width: 1150, height: 900 });
  }
});

for (const width of [1150, 1400]) {
  test(`at ${width} px with both sidebars, every line stays inside its card and no model name is cut`, async ({
    newPage,
  }) => {
    const page = await crossAndTrilogue(
      newPage,
      width,
      ['claude-sonnet-4-6', 'gemini-2.5-pro'],
      ['claude-sonnet-4-6', 'gemini-2.5-pro', 'gpt-4o-mini'],
    );

    for (const [title, names] of [
      ['Un débat croisé', ['Modèle A : Claude 4.6 Sonnet', 'Modèle B : Gemini 2.5 Pro']],
      ['Un trilogue', ['Modèle A : Claude 4.6 Sonnet', 'Modèle B : Gemini 2.5 Pro', 'Modèle C : GPT-4o mini']],
    ] as const) {
      await rowOf(page, title).getByTestId('history-row-preview').click();
      await expect(page.getByText(`${title}, turn 1 of gemini-2.5-pro:`)).toBeVisible({ timeout: 20_000 });
      await page.waitForTimeout(500);
      const line = page.locator('#session-info-line');
      // Whole names, as the catalogue writes them, whatever space the language puts before its colon.
      for (const name of names)
        await expect(line.getByText(new RegExp(`^${name.replace(' : ', '\\s*:\\s*')}$`))).toBeVisible();
      expect(await overflowing(page), `${title} at ${width} px`).toEqual([]);
    }
  });
}
