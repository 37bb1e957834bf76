// What a user meets on the screens, checked in the browser against the real
// service and the fake provider: who wrote an answer, a session being opened,
// questions whose buttons name what they do, lists that can be reached, a
// keyboard that keeps its place, and lines that fit the smallest window.
import type { Page } from '@playwright/test';
import { chooseCrossModels, enterProviderKeys, expect, test, withFakeProvider } from './fixtures';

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

const answerOf = (page: Page, model: string) =>
  page.locator(`[data-testid="turn-response"][data-model-id="${model}"]`).last();

test('an answer written by the fallback model names it, with the reason, also once the session is reopened', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, {
    models: {
      [ASKED]: { error: { kind: 'overloaded' } },
      [STAND_IN]: { texts: ['Stand-in answer {n}.'] },
      [OTHER]: { texts: ['Other answer {n}.'] },
    },
  });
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
    await mark.hover();
    const reason = page.getByRole('tooltip');
    await expect(reason).toContainText(/^GPT-4o did not answer \(.+\); GPT-4o mini answered in its place\.$/);
    await page.mouse.move(0, 0);
  };
  await check();

  // Reopened from the history after a reload, the card still says who wrote it.
  await expect(page.getByTestId('cross-save')).toHaveAttribute('data-status', /saved|idle/);
  await page.reload();
  await page.getByTestId('history-row').filter({ hasText: SUBJECT.slice(0, 30) }).getByTestId('history-row-preview').click();
  await check();
});

test('in a trilogue too, the cell of a model the fallback stood in for names who answered, also once reopened', async ({
  newPage,
  startProcess,
  service,
}) => {
  const models = [ASKED, STAND_IN, OTHER] as const;
  await withFakeProvider(startProcess, service, {
    models: {
      [ASKED]: { error: { kind: 'overloaded' } },
      [STAND_IN]: { texts: ['Mini answer {n}.'] },
      [OTHER]: { texts: ['Other answer {n}.'] },
    },
  });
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
    await expect(cells).toContainText('Mini answer');
    await cells.getByText('Answered by GPT-4o mini').hover();
    await expect(page.getByRole('tooltip')).toContainText(/^GPT-4o did not answer \(.+\); GPT-4o mini answered/);
    await page.mouse.move(0, 0);
  };
  await check();
  await page.getByTestId('trilogue-save').click();
  await expect(page.getByTestId('trilogue-save')).toHaveAttribute('data-status', /saved|idle/);
  await page.reload();
  await page.getByTestId('history-row').filter({ hasText: SUBJECT.slice(0, 30) }).getByTestId('history-row-preview').click();
  await check();
});
