// The application frame in the browser: language, left sidebar, service state.
import type { Page } from '@playwright/test';
import { expect, test } from './fixtures';

const serviceState = (page: Page) => page.getByTestId('service-status').getAttribute('data-service-state');
const htmlLang = (page: Page) => page.evaluate(() => document.documentElement.lang);

test('French for an unsupported browser language, English after switching, kept after a reload', async ({
  newPage,
}) => {
  const page = await newPage({ locale: 'ja-JP' });
  await page.goto('/');
  const picker = page.getByRole('combobox', { name: 'Stratégie' });
  await picker.waitFor();
  expect(await picker.textContent(), 'French strategy name').toContain('Dialogue croisé adaptatif');
  expect(await htmlLang(page), 'html lang fr-FR').toBe('fr-FR');
  await page.getByTestId('settings-toggle').click();
  await page.getByRole('radio', { name: 'English' }).click();
  await page.getByRole('combobox', { name: 'Strategy' }).waitFor();
  expect(await page.getByRole('combobox', { name: 'Strategy' }).textContent(), 'English strategy name').toContain(
    'Adaptive cross dialogue',
  );
  await page.reload();
  await page.getByRole('combobox', { name: 'Strategy' }).waitFor();
  await expect.poll(() => htmlLang(page), { message: 'html lang en-US', timeout: 10_000 }).toBe('en-US');
});

test('left sidebar opens, closes and keeps its width after a reload', async ({ newPage }) => {
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 900 } });
  await page.goto('/');
  await page.getByTestId('left-sidebar-rail').waitFor();
  await page.getByRole('button', { name: 'History' }).click();
  const panel = page.getByTestId('left-sidebar-panel');
  const panelWidth = async () => Math.round((await panel.boundingBox())!.width);
  await panel.waitFor();
  expect(await panelWidth(), 'default width 384 px').toBe(384);

  const handle = (await page.getByTestId('left-sidebar-resize').boundingBox())!;
  const x = handle.x + handle.width / 2;
  const y = handle.y + handle.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 60, y, { steps: 5 });
  await page.mouse.move(x + 116, y, { steps: 5 });
  await page.mouse.up();
  expect(await panelWidth(), 'dragged to 500 px').toBe(500);

  await page.mouse.move(x + 2000, y); // far beyond: nothing follows once released
  await page.reload();
  await panel.waitFor();
  expect(await panelWidth(), 'width kept after reload').toBe(500);

  await panel.getByRole('button', { name: 'Close' }).click();
  await page.getByTestId('left-sidebar-rail').waitFor();
  await page.reload();
  await page.getByTestId('left-sidebar-rail').waitFor();
  expect(await page.getByTestId('left-sidebar-panel').count(), 'stays collapsed after reload').toBe(0);
});

test('a stopped service is reported, and the state recovers within seconds of its start', async ({
  newPage,
  service,
}) => {
  const page = await newPage({ locale: 'en-US' });
  await page.goto('/');
  await expect.poll(() => serviceState(page), { message: 'ready at first', timeout: 15_000 }).toBe('ready');
  await service.stop();
  await expect.poll(() => serviceState(page), { message: 'down after the stop', timeout: 10_000 }).toBe('down');
  await page.getByRole('alert').filter({ hasText: 'Local server not responding' }).waitFor();

  await page.reload();
  await expect.poll(() => serviceState(page), { message: 'down on a fresh load', timeout: 10_000 }).toBe('down');
  await service.start();
  const since = Date.now();
  await expect
    .poll(() => serviceState(page), { message: 'ready after the start', timeout: 10_000, intervals: [100] })
    .toBe('ready');
  console.log(`    recovered ${Date.now() - since} ms after the service answered`);
});
