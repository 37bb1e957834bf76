// The session on screen and its history row stay one: a deleted session does not
// come back, a renamed one keeps its name, a continued one shows its new count.
import type { Page } from '@playwright/test';
import { enterProviderKeys, expect, test, withFakeProvider } from './fixtures';
import { answerCycles } from './storedTurns';

const SESSIONS_KEY = 'quillastro-session-snapshots';
const MODELS = ['gpt-4o', 'mistral-large-latest'];
const SCRIPT = {
  models: Object.fromEntries(MODELS.map((m) => [m, { texts: [`Continued by ${m} {n}.`], latency_ms: 50 }])),
};

function storedSession(i: number) {
  const at = new Date(Date.UTC(2026, 0, i + 1, 10)).toISOString();
  const turn = (index: number) => ({
    turn_index: index,
    turn_id: `turn-${i}-${index}`,
    created_at: at,
    user_message: index === 0 ? `Question ${i}` : null,
    strategy_id: 'cross_dialogue',
    strategy_params: { action: index === 0 ? 'initial' : 'continue', debate_mode: 'balanced', selected_models: MODELS },
    cycles: answerCycles(MODELS, (model) => ({
      response_text: `Answer ${index} of ${model}`,
      tokens_in: 50,
      tokens_out: 100,
    })),
  });
  return {
    id: `session-${i}-0000-0000`,
    title: `Stored debate ${i}`,
    createdAt: at,
    updatedAt: at,
    strategyId: 'cross_dialogue',
    turnCount: 2,
    tokens_total: 600,
    tokens_in: 200,
    tokens_out: 400,
    cost_total: 0.01,
    latency_total: 900,
    tokens_per_model: {},
    cost_per_model: {},
    latency_per_model: {},
    config: { initialPrompt: `Question ${i}`, selectedModels: MODELS, debateMode: 'balanced' },
    turns: [turn(0), turn(1)],
  };
}

const rowOf = (page: Page, id: string) => page.locator(`[data-testid="history-row"][data-session-id="${id}"]`);

async function reloadWithHistory(page: Page) {
  await page.reload();
  await page.getByTestId('session-history').waitFor();
}

test('delete, rename and continue of the session on screen: the history follows, and a reload agrees', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, SCRIPT);
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  page.on('dialog', (dialog) => void dialog.accept());
  await page.goto('/');
  await page.evaluate(
    ([key, sessions]) => {
      localStorage.setItem(key, JSON.stringify({ state: { sessions }, version: 1 }));
      localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true }));
    },
    [SESSIONS_KEY, Object.fromEntries([0, 1].map((i) => [storedSession(i).id, storedSession(i)]))] as const,
  );
  await reloadWithHistory(page);
  await enterProviderKeys(page, { openai: 'sk-e2e-openai-lifecycle', mistral: 'e2e-mistral-lifecycle' });
  const [first, second] = [storedSession(0).id, storedSession(1).id];

  // Delete the session on screen: it leaves the screen, nothing saves it back.
  await rowOf(page, first).getByTestId('history-row-preview').click();
  await expect(page.getByText('Answer 1 of gpt-4o')).toBeVisible({ timeout: 20_000 });
  await rowOf(page, first).getByRole('button', { name: 'Delete this session' }).click();
  await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
  await expect(rowOf(page, first)).toHaveCount(0);
  await expect(page.getByText('Answer 1 of gpt-4o')).toHaveCount(0);
  await expect(page.getByTestId('cross-save')).toHaveCount(0);
  await reloadWithHistory(page);
  await expect(rowOf(page, first)).toHaveCount(0);
  await expect(rowOf(page, second)).toHaveCount(1);

  // Rename, then reopen and continue: the new title stays, and the row counts the new turn at once.
  await enterProviderKeys(page, { openai: 'sk-e2e-openai-lifecycle', mistral: 'e2e-mistral-lifecycle' });
  const row = rowOf(page, second);
  await row.getByRole('button', { name: 'Rename this session' }).click();
  await row.getByRole('textbox').fill('Renamed debate');
  await row.getByRole('textbox').press('Enter');
  await expect(row.getByTestId('history-row-preview')).toHaveText('Renamed debate');
  await row.getByTestId('history-row-preview').click();
  await expect(page.getByText('Answer 1 of mistral-large-latest')).toBeVisible({ timeout: 20_000 });
  await expect(row.getByTestId('history-row-details')).toContainText(/2 turns/i);
  await page.getByTestId('cross-continue').click();
  await expect(page.getByText('Continued by mistral-large-latest 1.')).toBeVisible({ timeout: 20_000 });
  await expect(row.getByTestId('history-row-details')).toContainText(/3 turns/i);
  await expect(row.getByTestId('history-row-preview')).toHaveText('Renamed debate');
  await reloadWithHistory(page);
  await expect(row.getByTestId('history-row-preview')).toHaveText('Renamed debate');
  await expect(row.getByTestId('history-row-details')).toContainText(/3 turns/i);

  // Saved by the program since: reopened after the reload and continued, its row follows at once too.
  await enterProviderKeys(page, { openai: 'sk-e2e-openai-lifecycle', mistral: 'e2e-mistral-lifecycle' });
  await row.getByTestId('history-row-preview').click();
  await expect(page.getByText('Continued by mistral-large-latest 1.')).toBeVisible({ timeout: 20_000 });
  await page.getByTestId('cross-continue').click();
  await expect(page.getByText('Continued by mistral-large-latest 2.')).toBeVisible({ timeout: 20_000 });
  await expect(row.getByTestId('history-row-details')).toContainText(/4 turns/i);
  await expect(row.getByTestId('history-row-preview')).toHaveText('Renamed debate');
});
