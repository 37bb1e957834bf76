import { chooseCrossModels, enterProviderKeys, expect, test, withFakeProvider } from './fixtures';

test('explore', async ({ newPage, startProcess, service }) => {
  await withFakeProvider(startProcess, service, {
    models: { 'gpt-4o': { texts: ['Fast {n}.'], latency_ms: 100 }, 'mistral-large-latest': { texts: ['Slow {n}.'], latency_ms: 12000 } },
  });
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 1000 } });
  page.on('console', (m) => console.log('PAGE', ((Date.now() % 100000) / 1000).toFixed(2), m.text().slice(0, 160)));
  await page.goto('/');
  await page.evaluate(() => localStorage.setItem('quillastro_left_sidebar_panel', JSON.stringify({ isOpen: true })));
  await page.reload();
  await enterProviderKeys(page, { openai: 'sk-x', mistral: 'm-x' });
  await page.getByTestId('cross-sync-models').click();
  await expect(page.getByTestId('cross-sync-dialog')).toContainText('Mistral:', { timeout: 30_000 });
  await page.getByTestId('cross-sync-dialog-close').click();
  await chooseCrossModels(page, ['gpt-4o', 'mistral-large-latest']);
  await page.getByTestId('cross-subject').fill('First session subject');
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Slow 1.')).toBeVisible({ timeout: 30_000 });
  // second session
  await page.getByTestId('cross-new-session').click().catch(() => {});
  await page.waitForTimeout(1000);
  console.log('rows', await page.getByTestId('history-row').count());
  await chooseCrossModels(page, ['gpt-4o', 'mistral-large-latest']).catch((e) => console.log('choose', String(e).slice(0,100)));
  await page.getByTestId('cross-subject').fill('Second session subject');
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Fast 2.')).toBeVisible({ timeout: 30_000 });
  const t0 = Date.now();
  console.log('click at', ((Date.now() % 100000) / 1000).toFixed(2));
  await page.getByTestId('history-row').filter({ hasText: 'First session' }).getByTestId('history-row-preview').click();
  await expect(page.getByTestId('cross-subject')).toHaveCount(0);
  await expect(page.getByText('Second session subject')).toHaveCount(0, { timeout: 30000 });
  console.log('shown after', Date.now() - t0);
});
