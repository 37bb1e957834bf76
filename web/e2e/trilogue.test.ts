// Both trilogue views in the browser against the real service and the fake
// provider: launch three models, continue with an intervention, analyse, cancel,
// save, reopen from the history; and the adaptive view's tabs on a narrow window.
import type { Page } from '@playwright/test';
import { enterProviderKeys, expect, runRequests, test, withFakeProvider } from './fixtures';

const OPENAI_KEY = 'sk-e2e-openai-7a3e';
const MISTRAL_KEY = 'e2e-mistral-4c9d';
const MODELS = ['gpt-4o', 'gpt-4o-mini', 'mistral-large-latest'] as const;
const SUBJECT = 'Should libraries lend tools as well as books?';

/** The fake provider's three models, each answering at its own pace. */
const SCRIPT = {
  models: {
    [MODELS[0]]: { texts: ['Alpha answer {n}.'], latency_ms: 100 },
    [MODELS[1]]: { texts: ['Beta answer {n}.'], latency_ms: 300 },
    [MODELS[2]]: { texts: ['Gamma answer {n}.'], latency_ms: 1500 },
  },
};

/** Opens the strategy, enters the keys, syncs and chooses the three models without summary. */
async function configure(page: Page, strategy: string, strategyId: string) {
  await page.goto('/');
  await page.getByRole('combobox', { name: 'Strategy' }).click();
  await page.getByRole('option', { name: strategy, exact: true }).click();
  await expect(page.getByRole('main')).toHaveAttribute('data-strategy', strategyId);
  await enterProviderKeys(page, { openai: OPENAI_KEY, mistral: MISTRAL_KEY });

  await page.getByTestId('trilogue-sync-models').click();
  const sync = page.getByTestId('trilogue-sync-dialog');
  await expect(sync).toContainText(/Openai:|OpenAI:/, { timeout: 30_000 });
  await page.getByTestId('trilogue-sync-dialog-close').click();
  for (const [i, slot] of (['A', 'B', 'C'] as const).entries()) {
    await page.getByTestId(`trilogue-slot-${slot}`).getByRole('button').first().click();
    await page.locator(`[role="option"][data-model-id="${MODELS[i]}"]`).click();
  }
  await page.getByTestId('trilogue-advanced').click();
  const dialog = page.getByTestId('trilogue-advanced-dialog');
  await dialog.getByTestId('trilogue-summary-switch').uncheck();
  await dialog.getByTestId('trilogue-advanced-dialog-close').click();
  await page.getByTestId('trilogue-subject').fill(SUBJECT);
}

async function saveAndReopen(page: Page, lastText: string) {
  await page.getByTestId('trilogue-save').click();
  await expect(page.getByTestId('trilogue-save')).toHaveAttribute('data-status', /saved|idle/);
  await page.evaluate(() => localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true })));
  await page.reload();
  await page.getByTestId('session-history').waitFor();
  const row = page.getByTestId('history-row').filter({ hasText: SUBJECT.slice(0, 30) });
  await expect(row).toHaveCount(1);
  await row.getByTestId('history-row-preview').click();
  await expect(page.getByText(lastText)).toBeVisible({ timeout: 20_000 });
}

test('the cross trilogue: three models, intervention, analysis, cancel, save and reopen', async ({
  newPage,
  startProcess,
  service,
}) => {
  const fake = await withFakeProvider(startProcess, service, SCRIPT);
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  page.on('dialog', (dialog) => void dialog.accept());
  const sent = runRequests(page);
  await configure(page, 'Cross trilogue', 'cross_trilogue');

  await page.getByTestId('trilogue-launch').click();
  await expect(page.getByText('Gamma answer 1.')).toBeVisible({ timeout: 30_000 });
  await expect(page.getByText('Alpha answer 1.')).toBeVisible();
  await expect(page.getByText('Beta answer 1.')).toBeVisible();
  expect(sent[0]).toMatchObject({
    strategy_id: 'cross_trilogue',
    user_message: SUBJECT,
    max_cycles: 10,
    strategy_params: {
      action: 'initial',
      selected_models: [...MODELS],
      enable_summary: false,
      summary_every_n_turns: 0,
      summary_model_id: '',
    },
  });
  await expect(page.getByTestId('trilogue-cancel-last')).toHaveCount(0);

  // Continue with an intervention: every model answers the other two.
  await page.getByTestId('trilogue-intervention-toggle').click();
  await page.getByTestId('trilogue-intervention').fill('Think of small towns.');
  await page.getByTestId('trilogue-continue').click();
  await expect(page.getByText('Gamma answer 2.')).toBeVisible({ timeout: 30_000 });
  expect(sent[1].strategy_params).toMatchObject({ action: 'continue', user_intervention: 'Think of small towns.' });
  expect(
    (await fake.requests()).some((r) => r.prompt.includes('Think of small towns.')),
    'the models saw the intervention',
  ).toBe(true);
  await expect(page.getByTestId('trilogue-turn-row')).toHaveCount(2);
  await expect(page.getByTestId('trilogue-turn-row').nth(1)).toContainText('→');

  // An analysis: the button stays disabled until it has finished.
  // The request is held back a moment, so that the running state can be seen.
  let release: () => void = () => undefined;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route('**/api/orchestrator/run/stream', async (route) => {
    if (route.request().postDataJSON()?.strategy_params?.action === 'generate_synthesis') await held;
    await route.continue();
  });
  await page.getByTestId('trilogue-analyse').click();
  await expect(page.getByTestId('trilogue-analyse')).toBeDisabled();
  await page.getByTestId('trilogue-analyse').click({ force: true });
  release();
  await expect(page.getByTestId('trilogue-analysis-row')).toBeVisible({ timeout: 30_000 });
  expect(sent[2].strategy_params).toMatchObject({ action: 'generate_synthesis', max_synthesis_tokens: 4000 });
  expect(
    sent.filter((r) => r.strategy_params.action === 'generate_synthesis'),
    'one analysis sent',
  ).toHaveLength(1);
  for (const request of sent) expect(JSON.stringify(request.strategy_params)).not.toContain(OPENAI_KEY);

  // Cancel the last turn: the analysis goes, the two turns stay.
  await page.getByTestId('trilogue-cancel-last').click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await expect(page.getByTestId('trilogue-analysis-row')).toHaveCount(0);
  await expect(page.getByTestId('trilogue-turn-row')).toHaveCount(2);

  await saveAndReopen(page, 'Gamma answer 2.');
  await expect(page.getByTestId('trilogue-turn-row')).toHaveCount(2);
});

test('the adaptive trilogue: debate mode and focus, analysis, cancel, save, reopen, and tabs at 700 px', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, SCRIPT);
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  page.on('dialog', (dialog) => void dialog.accept());
  const sent = runRequests(page);
  await configure(page, 'Adaptive Cross Trilogue', 'cross_trilogue_adaptive');

  await page.getByTestId('trilogue-launch').click();
  // The first streamed answer already shows the session, the slower models still spinning.
  await expect(page.getByText('Alpha answer 1.')).toBeVisible({ timeout: 30_000 });
  await expect(page.getByText('Gamma answer 1.')).toBeVisible({ timeout: 30_000 });
  expect(sent[0]).toMatchObject({
    strategy_id: 'cross_trilogue_adaptive',
    max_cycles: 1,
    strategy_params: {
      action: 'initial',
      selected_models: [...MODELS],
      debate_mode: 'balanced',
      enable_summary: false,
    },
  });

  // Continue in a chosen debate mode with a focused intervention.
  const next = page.getByTestId('trilogue-next-turn');
  await next.getByRole('combobox', { name: 'Debate mode' }).click();
  await page.getByRole('option', { name: 'Critical' }).click();
  await page.getByTestId('trilogue-intervention-toggle').click();
  await page.getByTestId('trilogue-intervention').fill('Only answer me: what about noise?');
  await page.getByTestId('trilogue-focus').click();
  await page.getByTestId('trilogue-continue').click();
  await expect(page.getByText('Gamma answer 2.')).toBeVisible({ timeout: 30_000 });
  expect(sent[1].strategy_params).toMatchObject({
    action: 'continue',
    user_intervention: 'Only answer me: what about noise?',
    intervention_focus_only: true,
    debate_mode: 'critical',
    max_input_tokens_per_model: 8000,
    max_output_tokens_per_model: 1000,
  });
  await expect(page.getByTestId('trilogue-mode-badge').last()).toContainText('Focus');

  // An analysis from the second turn on.
  await page.getByTestId('trilogue-analyse').click();
  await expect(page.getByTestId('trilogue-analysis-row')).toBeVisible({ timeout: 30_000 });
  expect(sent[2].strategy_params).toMatchObject({ action: 'generate_synthesis', max_synthesis_tokens: 4000 });
  await expect(page.getByTestId('trilogue-save')).toHaveAttribute('data-status', /saved|idle/);

  // Cancel: the analysis goes.
  await page.getByTestId('trilogue-cancel-last').click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Remove' }).click();
  await expect(page.getByTestId('trilogue-analysis-row')).toHaveCount(0);

  await saveAndReopen(page, 'Gamma answer 2.');

  // Narrow window: one tab per model, each showing its own answers.
  await page.setViewportSize({ width: 700, height: 900 });
  await expect(page.getByTestId('trilogue-tabbed')).toBeVisible();
  await expect(page.getByTestId('trilogue-tab')).toHaveCount(3);
  await expect(page.getByTestId('trilogue-tabbed')).toContainText('Alpha answer 2.');
  await expect(page.getByTestId('trilogue-tabbed')).not.toContainText('Beta answer 2.');
  await page.getByTestId('trilogue-tab').nth(1).click();
  await expect(page.getByTestId('trilogue-tabbed')).toContainText('Beta answer 2.');
  await expect(page.getByTestId('trilogue-tabbed')).not.toContainText('Alpha answer 2.');
});

test('a trilogue answer cut at the output-token limit says so in its cell, also once reopened', async ({
  newPage,
  startProcess,
  service,
}) => {
  const models = { ...SCRIPT.models, [MODELS[1]]: { ...SCRIPT.models[MODELS[1]], cut: true } };
  await withFakeProvider(startProcess, service, { models });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  await configure(page, 'Cross trilogue', 'cross_trilogue');
  await page.getByTestId('trilogue-launch').click();
  await expect(page.getByText('Gamma answer 1.')).toBeVisible({ timeout: 30_000 });
  const noted = page.getByTestId('trilogue-cell').filter({ has: page.getByTestId('answer-cut-note') });
  await expect(noted).toHaveCount(1);
  await expect(noted).toContainText('Beta answer 1.');
  await expect(noted).toContainText('Answer cut off: the model reached its output-token limit.');

  await saveAndReopen(page, 'Gamma answer 1.');
  await expect(page.getByTestId('answer-cut-note')).toHaveCount(1);
});
