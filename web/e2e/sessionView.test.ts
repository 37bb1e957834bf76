// The shared session components on a recorded adaptive cross dialogue session:
// turn cards, the metrics panel with both charts, the adaptive chart, the router
// panel; a link in an answer never navigates the page.
import type { Page } from '@playwright/test';
import { serveSessionViewPage } from '../bench/session-view-page/serve.mjs';
import { adaptiveTurn } from '../bench/session-view-page/turns.mjs';
import { expect, test } from './fixtures';

const models = ['gpt-4o', 'claude-sonnet-4-6'];

function debateTurn(index: number, texts: [string, string], cumulative: number) {
  const tokens = {
    tokens_in_total_turn: 1200,
    tokens_out_total_turn: 600,
    tokens_total_turn: 1800,
    cost_eur_turn: 0.02,
  };
  const totals = {
    tokens_in_cumulative: 1200 * cumulative,
    tokens_out_cumulative: 600 * cumulative,
    tokens_total_cumulative: 1800 * cumulative,
    cost_eur_cumulative: 0.02 * cumulative,
    tokens_in_cumulative_models: 1200 * cumulative,
    tokens_out_cumulative_models: 600 * cumulative,
    tokens_total_cumulative_models: 1800 * cumulative,
    cost_eur_cumulative_models: 0.02 * cumulative,
    cost_eur_cumulative_summaries: 0,
    cost_eur_cumulative_syntheses: 0,
  };
  const recommendations =
    index === 4
      ? [
          {
            turn_index: 4,
            recommended_level: 0.75,
            previous_level: 0.5,
            reasoning: 'The models agree too readily.',
            timestamp: 1_760_000_000_000,
          },
        ]
      : undefined;
  return adaptiveTurn({
    index,
    models,
    texts,
    userMessage: index === 0 ? 'Should cities ban cars from their centres?' : null,
    debateMode: index === 4 ? 'critical' : 'balanced',
    output: { tokens_in: 600, tokens_out: 300, cost_eur: 0.01, latency_ms: 900 },
    metrics: {
      ...tokens,
      ...totals,
      adaptive_metrics: { interaction_depths: [10 + index * 5, 20 + index * 4] },
      router_recommendations: recommendations,
    },
  });
}

function recordedSession() {
  const turns: unknown[] = [
    debateTurn(
      0,
      [
        '## Opening\n\nCars dominate **public space**.',
        'Access matters:\n\n- Risk: shops lose customers\n- at 10:30 traffic peaks',
      ],
      1,
    ),
    debateTurn(
      1,
      [
        'See [the report](https://example.org/report) and [this](javascript:document.title="pwned") and ![a chart](https://tracker.example/pixel.png).',
        '| City | Result |\n|---|---|\n| Oslo | fewer accidents |',
      ],
      2,
    ),
    debateTurn(2, ['Delivery exemptions resolve most objections.', 'Exemptions get abused.'], 3),
    {
      turn_index: 3,
      turn_id: 'analysis-1',
      strategy_params: {
        action: 'generate_synthesis',
        synthesis_text: 'Both agree on safety, disagree on commerce.',
        synthesis_model_id: 'gpt-4o',
        synthesis_mode: 'balanced',
        synthesis_tokens_in: 3000,
        synthesis_tokens_out: 400,
        synthesis_cost_eur: 0.03,
      },
      cycles: [],
    },
    debateTurn(4, ['Data from pilots is mixed.', 'Mixed data argues for phasing.'], 4),
  ];
  return { turns, selectedModels: models };
}

let server: Awaited<ReturnType<typeof serveSessionViewPage>>;

test.beforeAll(async () => {
  server = await serveSessionViewPage();
});
test.afterAll(async () => {
  await server?.close();
});

async function openSession(newPage: (o?: object) => Promise<Page>) {
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 900 } });
  // Record what the opener would open instead of letting a window appear.
  await page.addInitScript(() => {
    (window as unknown as { opened: string[] }).opened = [];
    window.open = ((url: string) => {
      (window as unknown as { opened: string[] }).opened.push(String(url));
      return null;
    }) as typeof window.open;
  });
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForFunction(() => window.sessionPageReady === true);
  await page.evaluate((session) => window.renderSession(session as never), recordedSession());
  return { page, errors };
}

test('a recorded session shows its cards, both metric charts and the router panel', async ({ newPage }) => {
  const { page, errors } = await openSession(newPage);
  const cards = page.getByTestId('turn-card');
  await expect(cards).toHaveCount(4);
  await expect(cards.first().getByRole('heading', { name: 'Opening' })).toBeVisible();
  await expect(cards.first().locator('strong', { hasText: 'public space' })).toBeVisible();
  // the label rule: a label is split off, a time is not
  await expect(cards.first().locator('li span.font-semibold', { hasText: 'Risk:' })).toBeVisible();
  await expect(
    cards.first().locator('li', { hasText: 'at 10:30 traffic peaks' }).locator('span.font-semibold'),
  ).toHaveCount(0);
  await expect(cards.nth(1).locator('table')).toBeVisible();
  await expect(cards.nth(3).getByTestId('turn-mode-badge')).toHaveText('Mode : Critical');

  const metrics = page.getByTestId('session-metrics-panel');
  await expect(metrics.getByTestId('tokens-chart').locator('[data-series]')).toHaveCount(1);
  await expect(metrics.getByTestId('cost-chart').locator('[data-series]')).toHaveCount(1);
  // four debate turns: the analysis does not shift the turn labels
  await expect(metrics.getByTestId('tokens-chart').locator('[data-x-ticks] text')).toHaveText(['1', '2', '3', '4']);
  await metrics.getByLabel('Per model').check();
  await expect(metrics.getByTestId('cost-chart').locator('[data-series]')).toHaveCount(3);
  await expect(metrics.getByTestId('session-metrics-table').locator('[data-row="synthesis-gpt-4o"]')).toContainText(
    '3,400',
  );

  const adaptive = page.getByTestId('adaptive-metrics-chart');
  await expect(adaptive.getByTestId('depth-chart').locator('[data-series]')).toHaveCount(3);
  await expect(adaptive.getByTestId('divergence-chart').locator('[data-series]')).toHaveCount(1);

  const router = page.getByTestId('router-recommendations-panel');
  await expect(router).toContainText('COMBATIVE');
  await expect(router).toContainText('Augmentation de 0.25 (+25%)');
  await expect(router).toContainText('The models agree too readily.');
  expect(errors).toEqual([]);
});

test('links in an answer open nothing in the page; images are not fetched', async ({ newPage }) => {
  const fetched: string[] = [];
  const { page } = await openSession(async (options) => {
    const p = await newPage(options as never);
    p.on('request', (request) => fetched.push(request.url()));
    return p;
  });
  const card = page.getByTestId('turn-card').nth(1);
  const before = page.url();

  await card.getByRole('link', { name: 'the report' }).click();
  await card.getByText('this', { exact: true }).click();
  await card.getByRole('link', { name: 'a chart' }).click();

  expect(page.url()).toBe(before);
  expect(await page.title()).toBe('Session view components');
  expect(page.context().pages()).toHaveLength(1);
  expect(await page.evaluate(() => (window as unknown as { opened: string[] }).opened)).toEqual([
    'https://example.org/report',
    'https://tracker.example/pixel.png',
  ]);
  expect(await card.locator('img[src*="tracker"]').count()).toBe(0);
  expect(fetched.filter((url) => url.includes('tracker.example') || url.includes('example.org'))).toEqual([]);
});
