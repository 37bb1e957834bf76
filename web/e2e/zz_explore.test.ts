import { expect, test } from './fixtures';

const MODELS = ['claude-sonnet-4-6', 'gemini-2.5-pro', 'gpt-4o'];
function stored(i: number) {
  const at = new Date(Date.UTC(2026, 0, i + 1, 10)).toISOString();
  return {
    id: `session-${i}`, title: `Stored trilogue ${i}`, createdAt: at, updatedAt: at, strategyId: 'cross_trilogue',
    turnCount: 2, tokens_total: 1801, tokens_in: 1234, tokens_out: 567, cost_total: 0.0123, latency_total: 900,
    tokens_per_model: {}, cost_per_model: {}, latency_per_model: {},
    config: { initialPrompt: `Question ${i}`, selectedModels: MODELS },
    turns: [0, 1].map((t) => ({
      turn_index: t, turn_id: `turn-${i}-${t}`, created_at: at, user_message: t === 0 ? `Question ${i}` : undefined,
      strategy_id: 'cross_trilogue',
      strategy_params: { action: t === 0 ? 'initial' : 'continue', selected_models: MODELS },
      cycles: [{ index: 0, steps: MODELS.map((model) => ({
        step_type: 'generate', executor: 'llm', model_ids: [model], prompt_frame_id: null,
        output_payload: { outputs: [{ model_id: model, response_text: `Answer of ${model} `.repeat(10), tokens_in: 617, tokens_out: 283, cost_eur: 0.00312, latency_ms: 450 }],
          metrics: { tokens_in: 617, tokens_out: 283, cost_eur: 0.00312, tokens_total_cumulative: 1801 } },
      })) }],
    })),
  };
}

test(`explore trilogue`, async ({ newPage }) => {
  const page = await newPage({ locale: 'fr-FR', viewport: { width: 1150, height: 900 } });
  await page.goto('/');
  await page.evaluate((s) => {
    localStorage.setItem('quillastro-session-snapshots', JSON.stringify({ state: { sessions: { [s.id]: s } }, version: 1 }));
    localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true }));
  }, stored(0));
  await page.reload();
  await page.getByTestId('history-row-preview').first().click();
  await expect(page.getByText('Answer of claude').first()).toBeVisible({ timeout: 20000 });
  await page.getByTestId('settings-toggle').click();
  await page.waitForTimeout(1500);
  await page.screenshot({ path: `/tmp/e2e39/t1150.png` });
  await page.locator('[data-main-scroll]').evaluate((e) => (e.scrollTop = e.scrollHeight));
  await page.waitForTimeout(500);
  await page.screenshot({ path: `/tmp/e2e39/t1150b.png` });
  // the cross configuration screen
  await page.getByRole('combobox', { name: 'Stratégie' }).click();
  await page.getByRole('option', { name: 'Dialogue croisé adaptatif', exact: true }).click();
  await page.waitForTimeout(1000);
  await page.screenshot({ path: `/tmp/e2e39/c1150.png` });
  await page.getByTestId('cross-advanced-open').click();
  await page.waitForTimeout(500);
  await page.screenshot({ path: `/tmp/e2e39/a1150.png` });
});
