// The application frame in the browser: language, left sidebar, service state.

const serviceState = (page) => page.getByTestId('service-status').getAttribute('data-service-state');

export const tests = [
  {
    name: 'French for an unsupported browser language, English after switching, kept after a reload',
    run: async ({ newPage, baseUrl, waitFor, assert }) => {
      const page = await newPage({ locale: 'ja-JP' });
      await page.goto(baseUrl);
      const picker = page.getByRole('combobox', { name: 'Stratégie' });
      await picker.waitFor();
      assert((await picker.textContent()).includes('Dialogue croisé adaptatif'), 'French strategy name');
      assert((await page.evaluate(() => document.documentElement.lang)) === 'fr-FR', 'html lang fr-FR');
      await page.getByTestId('settings-toggle').click();
      await page.getByRole('radio', { name: 'English' }).click();
      await page.getByRole('combobox', { name: 'Strategy' }).waitFor();
      assert((await page.getByRole('combobox', { name: 'Strategy' }).textContent()).includes('Adaptive cross dialogue'), 'English strategy name');
      await page.reload();
      await page.getByRole('combobox', { name: 'Strategy' }).waitFor();
      await waitFor(async () => (await page.evaluate(() => document.documentElement.lang)) === 'en-US', { message: 'html lang en-US' });
    },
  },
  {
    name: 'left sidebar opens, closes and keeps its width after a reload',
    run: async ({ newPage, baseUrl, assert }) => {
      const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 900 } });
      await page.goto(baseUrl);
      await page.getByTestId('left-sidebar-rail').waitFor();
      await page.getByRole('button', { name: 'History' }).click();
      const panel = page.getByTestId('left-sidebar-panel');
      await panel.waitFor();
      assert(Math.round((await panel.boundingBox()).width) === 384, 'default width 384 px');

      const handle = await page.getByTestId('left-sidebar-resize').boundingBox();
      const x = handle.x + handle.width / 2;
      const y = handle.y + handle.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 60, y, { steps: 5 });
      await page.mouse.move(x + 116, y, { steps: 5 });
      await page.mouse.up();
      assert(Math.round((await panel.boundingBox()).width) === 500, 'dragged to 500 px');

      await page.mouse.move(x + 2000, y); // far beyond: nothing follows once released
      await page.reload();
      await panel.waitFor();
      assert(Math.round((await panel.boundingBox()).width) === 500, 'width kept after reload');

      await page.getByRole('button', { name: 'Close' }).click();
      await page.getByTestId('left-sidebar-rail').waitFor();
      await page.reload();
      await page.getByTestId('left-sidebar-rail').waitFor();
      assert((await page.getByTestId('left-sidebar-panel').count()) === 0, 'stays collapsed after reload');
    },
  },
  {
    name: 'a stopped service is reported, and the state recovers within seconds of its start',
    run: async ({ newPage, baseUrl, stopService, startService, waitFor }) => {
      const page = await newPage({ locale: 'en-US' });
      await page.goto(baseUrl);
      await waitFor(async () => (await serviceState(page)) === 'ready', { timeoutMs: 15_000, message: 'ready at first' });
      await stopService();
      await waitFor(async () => (await serviceState(page)) === 'down', { timeoutMs: 10_000, message: 'down after the stop' });
      await page.getByRole('alert').filter({ hasText: 'Local server not responding' }).waitFor();

      await page.reload();
      await waitFor(async () => (await serviceState(page)) === 'down', { timeoutMs: 10_000, message: 'down on a fresh load' });
      await startService();
      const since = Date.now();
      await waitFor(async () => (await serviceState(page)) === 'ready', { timeoutMs: 10_000, message: 'ready after the start' });
      console.log(`    recovered ${Date.now() - since} ms after the service answered`);
    },
  },
];
