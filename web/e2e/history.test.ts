// The session history in the browser: paging, rename, delete, exports, and a
// snapshot exported, imported back, reopened and restored on the service.
import type { Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { enterProviderKeys, expect, test, withFakeProvider } from './fixtures';
import { answerCycles } from './storedTurns';

const SESSIONS_KEY = 'quillastro-session-snapshots';
const MODELS = ['gpt-4o', 'mistral-large-latest'];

/** The fake provider answers every model with a numbered text. */
const SCRIPT = {
  models: Object.fromEntries(MODELS.map((m) => [m, { texts: [`Continued by ${m} {n}.`], latency_ms: 100 }])),
};

function storedSession(i: number) {
  const at = new Date(Date.UTC(2026, 0, i + 1, 10)).toISOString();
  return {
    id: `session-${String(i).padStart(2, '0')}-0000-0000`,
    title: `Stored debate ${i}`,
    createdAt: at,
    updatedAt: at,
    strategyId: 'cross_dialogue',
    turnCount: 1,
    tokens_total: 300,
    tokens_in: 100,
    tokens_out: 200,
    cost_total: 0.01,
    latency_total: 900,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    config: { initialPrompt: `Question ${i}`, selectedModels: MODELS, debateMode: 'balanced' },
    turns: [
      {
        turn_index: 0,
        turn_id: `turn-${i}`,
        created_at: at,
        user_message: `Question ${i}`,
        strategy_id: 'cross_dialogue',
        strategy_params: { action: 'initial', debate_mode: 'balanced', selected_models: MODELS },
        cycles: answerCycles(MODELS, (model) => ({
          response_text: `Answer of ${model}`,
          tokens_in: 50,
          tokens_out: 100,
          cost_eur: 0.005,
          latency_ms: 450,
        })),
      },
    ],
  };
}

/** Opens the page with `count` stored sessions and the history panel open. */
async function withStoredSessions(page: Page, count: number) {
  await page.goto('/');
  await page.evaluate(
    ([key, sessions]) => {
      localStorage.setItem(key, JSON.stringify({ state: { sessions }, version: 1 }));
      localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true }));
    },
    [
      SESSIONS_KEY,
      Object.fromEntries(Array.from({ length: count }, (_, i) => [storedSession(i).id, storedSession(i)])),
    ] as const,
  );
  await page.reload();
  await page.getByTestId('session-history').waitFor();
}

const rows = (page: Page) => page.getByTestId('history-row');
const row = (page: Page, title: string) => rows(page).filter({ hasText: title });
const rowOf = (page: Page, id: string) => page.locator(`[data-testid="history-row"][data-session-id="${id}"]`);

test('12 stored sessions: 5 rows and the pager; a row renamed and one deleted stay so after a reload', async ({
  newPage,
}) => {
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 900 } });
  page.on('dialog', (dialog) => void dialog.accept());
  await withStoredSessions(page, 12);

  await expect(rows(page)).toHaveCount(5);
  await expect(page.getByTestId('history-show-more')).toHaveText('···(7)');
  await expect(page.getByTestId('history-session-count')).toHaveText('12 sessions');
  await page.getByTestId('history-show-more').click();
  await expect(rows(page)).toHaveCount(10);

  const renamed = rowOf(page, storedSession(11).id);
  await renamed.getByRole('button', { name: 'Rename this session' }).click();
  const field = renamed.getByRole('textbox');
  await field.fill('Renamed debate');
  await field.press('Enter');
  await expect(row(page, 'Renamed debate')).toHaveCount(1);

  await row(page, 'Stored debate 10').getByRole('button', { name: 'Delete this session' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await expect(row(page, 'Stored debate 10')).toHaveCount(0);
  await expect(page.getByTestId('history-session-count')).toHaveText('11 sessions');

  await page.reload();
  await page.getByTestId('session-history').waitFor();
  await expect(rows(page)).toHaveCount(5);
  await expect(page.getByTestId('history-show-more')).toHaveText('···(6)');
  await expect(row(page, 'Renamed debate')).toHaveCount(1);
  await expect(row(page, 'Stored debate 10')).toHaveCount(0);
});

test('a session exported as a snapshot is imported back, restored on the service, reopened and continued', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, SCRIPT);
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 }, acceptDownloads: true });
  await withStoredSessions(page, 1);
  // Keys live in memory only: entered after the last reload.
  await enterProviderKeys(page, { openai: 'sk-e2e-openai-history', mistral: 'e2e-mistral-history' });
  const original = rowOf(page, storedSession(0).id);

  const exportAs = async (item: string) => {
    await original.getByRole('button', { name: 'Export' }).hover();
    const downloading = page.waitForEvent('download');
    await page.getByRole('menuitem', { name: item }).click();
    return downloading;
  };

  const markdown = await exportAs('Markdown (read-only)');
  expect(markdown.suggestedFilename()).toMatch(/^quillastro_session_\d{4}-\d{2}-\d{2}_\d{2}h\d{2}m\d{2}s\.md$/);
  const text = readFileSync((await markdown.path())!, 'utf8');
  expect(text.startsWith('# Question 0\n')).toBe(true);
  expect(text).toContain('#### mistral-large-latest');

  const word = await exportAs('Word (DOCX)');
  expect(word.suggestedFilename()).toMatch(/^quillastro_session_.*\.docx$/);
  expect(
    readFileSync((await word.path())!)
      .subarray(0, 2)
      .toString(),
  ).toBe('PK');

  const snapshot = await exportAs('Snapshot (JSON)');
  expect(snapshot.suggestedFilename()).toMatch(
    /^quillastro-snapshot-session--\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}\.json$/,
  );
  const file = JSON.parse(readFileSync((await snapshot.path())!, 'utf8'));
  expect(file).toMatchObject({
    format: 'quillastro-session-snapshot',
    format_version: 2,
    snapshot: { id: storedSession(0).id },
  });

  const restored = page.waitForResponse(
    (r) => r.url().endsWith('/api/orchestrator/restore-session') && r.request().method() === 'POST',
  );
  await page.getByTestId('history-import-input').setInputFiles((await snapshot.path())!);
  const reply = await restored;
  expect(reply.status()).toBe(200);
  const body = await reply.json();
  const request = reply.request().postDataJSON();
  expect(body).toMatchObject({ restored: true, session_id: request.session_id, turn_count: 1 });
  expect(request.session_id).not.toBe(storedSession(0).id);

  await expect(rows(page)).toHaveCount(2);
  await expect(page.getByTestId('history-session-count')).toHaveText('2 sessions');
  const imported = rowOf(page, request.session_id);
  await expect(imported).toHaveAttribute('aria-current', 'true');
  await expect(page.getByRole('main')).toHaveAttribute('data-strategy', 'cross_dialogue');

  // Reopened later from its row: the service holds it already, so none of its turns is sent again.
  await original.locator('button').first().click();
  await expect(original).toHaveAttribute('aria-current', 'true');
  const resent: unknown[] = [];
  page.on('request', (r) => {
    const body = r.url().endsWith('/api/orchestrator/restore-session') ? r.postDataJSON() : null;
    if (body?.session_id === request.session_id && body.turns.length > 0) resent.push(body);
  });
  await imported.getByTestId('history-row-preview').click();

  // The debate goes on from the imported session, on the service's copy of it.
  await expect(page.getByText('Answer of gpt-4o')).toBeVisible({ timeout: 20_000 });
  const run = page.waitForRequest((r) => r.url().endsWith('/api/orchestrator/run/stream'));
  await page.getByTestId('cross-continue').click();
  expect((await run).postDataJSON()).toMatchObject({
    session_id: request.session_id,
    strategy_params: { action: 'continue' },
  });
  await expect(page.getByText('Continued by gpt-4o 1.')).toBeVisible({ timeout: 20_000 });
  await expect(page.getByText('Continued by mistral-large-latest 1.')).toBeVisible({ timeout: 20_000 });
  expect(resent).toEqual([]);
});
