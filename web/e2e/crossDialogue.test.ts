// A whole adaptive cross dialogue in the browser against the real service and the
// fake provider: configure, launch, stream, continue with an intervention, force a
// debate mode, analyse, cancel, save, reload; and a failing provider.
import type { Page } from '@playwright/test';
import {
  chooseCrossModels,
  enterProviderKeys,
  expect,
  heavyLibraryRequests,
  runRequests,
  test,
  withFakeProvider,
} from './fixtures';

const OPENAI_KEY = 'sk-e2e-openai-5b1c';
const MISTRAL_KEY = 'e2e-mistral-8d2f';
const FAST = 'gpt-4o';
const SLOW = 'mistral-large-latest';
const SUBJECT = 'Should cities ban cars from their centres?';

/** Opens the page, enters the two keys, and sets up the two slots without context summary. */
async function configure(page: Page, open = true) {
  if (open) await page.goto('/');
  await enterProviderKeys(page, { openai: OPENAI_KEY, mistral: MISTRAL_KEY });

  // The keyed providers' model lists enable their models.
  await page.getByTestId('cross-sync-models').click();
  const sync = page.getByTestId('cross-sync-dialog');
  await expect(sync).toContainText('OpenAI:', { timeout: 30_000 });
  await expect(sync).toContainText('Mistral:');
  await page.getByTestId('cross-sync-dialog-close').click();
  await chooseCrossModels(page, [FAST, SLOW]);
  await page.getByTestId('cross-advanced-open').click();
  const dialog = page.getByTestId('cross-advanced-dialog');
  await dialog.locator('#context-summary-toggle').uncheck();
  await dialog.getByTestId('cross-advanced-dialog-close').click();
  await page.getByTestId('cross-subject').fill(SUBJECT);
}

test('a whole adaptive cross dialogue: launch, stream, continue, mode, analysis, cancel, save, reload', async ({
  newPage,
  startProcess,
  service,
}) => {
  const fake = await withFakeProvider(startProcess, service, {
    models: {
      [FAST]: { texts: ['Fast answer {n}.'], latency_ms: 200 },
      [SLOW]: { texts: ['Slow answer {n}.'], latency_ms: 2500 },
    },
  });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  page.on('dialog', (dialog) => void dialog.accept());
  const sent = runRequests(page);
  const heavy = heavyLibraryRequests(page);
  await configure(page);
  expect(heavy(), 'the configuration screen draws no chart and no Markdown').toEqual([]);

  // Launch: the fast answer shows while the slow model still runs, then both.
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Fast answer 1.')).toBeVisible({ timeout: 20_000 });
  expect(heavy(), 'the session screen fetched what it draws with').toEqual(['charts', 'markdown']);
  expect(await page.getByText('Slow answer 1.').count(), 'the slow model has not answered yet').toBe(0);
  await expect(page.getByText('Slow answer 1.')).toBeVisible({ timeout: 20_000 });
  expect(sent[0]).toMatchObject({
    strategy_id: 'cross_dialogue_adaptive',
    user_message: SUBJECT,
    strategy_params: {
      action: 'initial',
      selected_models: [FAST, SLOW],
      enable_summary: false,
      debate_mode: 'balanced',
    },
  });
  await expect(page.getByTestId('cross-save')).toHaveAttribute('data-status', /saved|idle/);

  // Continue with an intervention and focus only.
  await page.getByTestId('cross-intervention-toggle').click();
  await page.getByTestId('cross-intervention').fill('Talk about delivery vans.');
  await page.getByTestId('cross-focus').click();
  await page.getByTestId('cross-continue').click();
  await expect(page.getByText('Slow answer 2.')).toBeVisible({ timeout: 20_000 });
  expect(sent[1].strategy_params).toMatchObject({
    action: 'continue',
    user_intervention: 'Talk about delivery vans.',
    intervention_focus_only: true,
  });
  expect(
    (await fake.requests()).some((r) => r.prompt.includes('Talk about delivery vans.')),
    'the models saw the intervention',
  ).toBe(true);
  await expect(page.getByTestId('cross-intervention')).toHaveValue('');

  // Force the next debate mode.
  const next = page.getByTestId('cross-next-turn');
  await next.getByRole('combobox', { name: 'Debate mode' }).click();
  await page.getByRole('option', { name: 'Critical' }).click();
  await page.getByTestId('cross-continue').click();
  await expect(page.getByText('Slow answer 3.')).toBeVisible({ timeout: 20_000 });
  expect(sent[2].strategy_params).toMatchObject({ action: 'continue', debate_mode: 'critical' });
  expect(sent[2].strategy_params.user_intervention).toBeUndefined();

  // An analysis.
  const section = page.getByTestId('cross-analysis-section');
  await section.getByRole('button').first().click();
  await page.locator(`[role="option"][data-model-id="${FAST}"]`).last().click();
  await page.getByTestId('cross-analyse').click();
  await expect(page.getByTestId('cross-analysis-card')).toBeVisible({ timeout: 20_000 });
  expect(sent[3].strategy_params).toMatchObject({
    action: 'generate_synthesis',
    synthesis_model_id: FAST,
    max_synthesis_tokens: 4000,
  });
  for (const request of sent) expect(JSON.stringify(request.strategy_params)).not.toContain(OPENAI_KEY);

  // Cancel the last turn: the service removes the analysis's index.
  // Every entry of the list, drawn or holding its place out of reach.
  const entries = page.locator('[data-list-entry]');
  const before = await entries.count();
  const deleted = page.waitForResponse((r) => r.url().includes('/last-turn'));
  await page.getByTestId('cross-cancel-last').click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  const removed = (await (await deleted).json()).deleted_turn_index;
  expect(typeof removed).toBe('number');
  await expect(entries).toHaveCount(before - 1);

  // Save, reload, find the session in the history.
  await page.getByTestId('cross-save').click();
  await expect(page.getByTestId('cross-save')).toHaveAttribute('data-status', 'saved');
  // The cancelled analysis is in no stored copy (the service's state of the last result listed it).
  const stored = await page.evaluate(async () => {
    const wait = <T>(r: IDBRequest<T>) =>
      new Promise<T>((ok, ko) => ((r.onsuccess = () => ok(r.result)), (r.onerror = ko)));
    const db = await wait(indexedDB.open('quillastro-sessions'));
    return JSON.stringify(await wait(db.transaction('sessionPayloads').objectStore('sessionPayloads').getAll()));
  });
  expect(stored).toContain('Slow answer 3.');
  expect(stored).not.toContain('Fast answer 4.');
  await page.evaluate(() => localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true })));
  await page.reload();
  await page.getByTestId('session-history').waitFor();
  const row = page.getByTestId('history-row').filter({ hasText: SUBJECT.slice(0, 30) });
  await expect(row).toHaveCount(1);
  await row.getByTestId('history-row-preview').click();
  await expect(page.getByText('Slow answer 3.')).toBeVisible({ timeout: 20_000 });
});

test('a provider that fails shows the model error and keeps nothing', async ({ newPage, startProcess, service }) => {
  await withFakeProvider(startProcess, service, {
    // Every other model fails, so that the service's fallback model fails too.
    default: { error: { status: 500, message: 'upstream exploded', type: 'server_error' } },
    models: { [FAST]: { texts: ['Fast answer {n}.'], error: null } },
  });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  await configure(page);
  await page.getByTestId('cross-launch').click();
  const error = page.getByTestId('cross-error');
  await expect(error).toContainText(SLOW, { timeout: 30_000 });
  await expect(page.locator('[data-list-entry]')).toHaveCount(0);
  await expect(page.getByTestId('cross-launch-failed')).toBeVisible();
  const stored = await page.evaluate(() => localStorage.getItem('quillastro-session-metas') ?? '');
  expect(stored).not.toContain(SUBJECT);

  // The way forward: back to the configuration, subject kept.
  await page.getByTestId('cross-back-to-config').click();
  await expect(page.getByTestId('cross-subject')).toHaveValue(SUBJECT);
});

test('an answer cut at the output-token limit keeps its text, and its card says it was cut', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, {
    models: {
      [FAST]: { texts: ['Fast answer {n}, first argument'], cut: true, latency_ms: 100 },
      [SLOW]: { texts: ['Slow answer {n}.'], latency_ms: 2500 },
    },
  });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  await configure(page);
  await page.getByTestId('cross-launch').click();
  const cut = page.locator(`[data-testid="turn-response"][data-model-id="${FAST}"]`);
  const whole = page.locator(`[data-testid="turn-response"][data-model-id="${SLOW}"]`);
  // Said as soon as the cut answer streams in, and kept on the finished turn.
  await expect(cut.getByTestId('answer-cut-note')).toHaveText(
    'Answer cut off: the model reached its output-token limit.',
    { timeout: 20_000 },
  );
  await expect(whole.getByTestId('turn-response-streaming')).toBeVisible();
  await expect(cut).toContainText('Fast answer 1, first argument');
  await expect(whole).toContainText('Slow answer 1.', { timeout: 20_000 });
  await expect(page.getByTestId('answer-cut-note')).toHaveCount(1);
  await expect(cut.getByTestId('turn-response-figures')).toContainText('tokens');
});

test('the plain cross dialogue: balanced turns, analysis offered from the first turn, snapshot mirrored on the service', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, {
    models: { [FAST]: { texts: ['Fast answer {n}.'] }, [SLOW]: { texts: ['Slow answer {n}.'] } },
  });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  const sent = runRequests(page);
  await page.goto('/');
  await page.getByRole('combobox', { name: 'Strategy' }).click();
  await page.getByRole('option', { name: 'Cross dialogue', exact: true }).click();
  await expect(page.getByRole('main')).toHaveAttribute('data-strategy', 'cross_dialogue');
  await configure(page, false);
  await expect(page.getByTestId('cross-config-plain').getByRole('combobox', { name: 'Debate mode' })).toHaveCount(0);

  const mirrored = page.waitForRequest(
    (r) => /\/api\/sessions\/[^/]+\/snapshot$/.test(r.url()) && r.method() === 'POST',
  );
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Slow answer 1.')).toBeVisible({ timeout: 20_000 });
  const snapshot = (await mirrored).postDataJSON();
  expect(snapshot).toMatchObject({ strategyId: 'cross_dialogue', turnCount: 1, config: { debateMode: 'balanced' } });
  expect(sent[0]).toMatchObject({
    strategy_id: 'cross_dialogue',
    strategy_params: { action: 'initial', debate_mode: 'balanced' },
  });
  expect(sent[0].strategy_params.model_generation_params).toBeUndefined();
  expect(sent[0].strategy_params.router_auto_adjust_enabled).toBeUndefined();

  // One entry: the analysis section is there but waits for a second turn; no cancel yet.
  await expect(page.getByTestId('cross-analysis-section')).toContainText('Analyses are available from the second turn');
  await expect(page.getByTestId('cross-analyse')).toBeDisabled();
  await expect(page.getByTestId('cross-cancel-last')).toHaveCount(0);
  // The next save sends the service only the turn its copy lacks.
  const partial = page.waitForResponse(
    (r) => /\/api\/sessions\/[^/]+\/snapshot\?turns_from=1$/.test(r.url()) && r.request().method() === 'POST',
  );
  await page.getByTestId('cross-continue').click();
  await expect(page.getByText('Slow answer 2.')).toBeVisible({ timeout: 20_000 });
  await expect(page.getByTestId('cross-analyse')).toBeEnabled();
  await expect(page.getByTestId('cross-cancel-last')).toBeVisible();
  const reply = await partial;
  expect(reply.status()).toBe(200);
  expect(reply.request().postDataJSON()).toMatchObject({ turnCount: 2, turns: [{ turn_index: 1 }] });
});
