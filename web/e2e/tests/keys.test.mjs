// The API keys panel against the real service and a fake provider.

const VALID_KEY = 'sk-e2e-valid-7f3a9c';
const INVALID_KEY = 'sk-invalid-e2e-41d2';

/** Starts the fake provider and points the service's OpenAI and Mistral at it. */
async function withFakeProvider({ startProcess, freePort, restartService }) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  await startProcess('venv/bin/python', ['-m', 'tests.fake_provider', '--port', String(port)], {
    waitForUrl: `${base}/_fake/requests`,
  });
  await restartService({
    QUILLASTRO_PROVIDER_BASE_URL_OPENAI: `${base}/openai/v1`,
    QUILLASTRO_PROVIDER_BASE_URL_MISTRAL: `${base}/mistral/v1`,
  });
}

async function openKeysPanel(page, baseUrl) {
  await page.goto(baseUrl);
  await page.getByTestId('settings-toggle').click();
  await page.getByRole('tab', { name: 'API keys' }).click();
  await page.getByTestId('keys-status').waitFor();
}

const row = (page, provider) => page.locator(`[data-provider="${provider}"]`);

/** Every text the page keeps in local storage, session storage and IndexedDB. */
async function browserStorageDump(page) {
  return page.evaluate(async () => {
    const parts = [];
    for (const store of [localStorage, sessionStorage]) {
      for (let i = 0; i < store.length; i++) {
        const key = store.key(i);
        parts.push(key, store.getItem(key));
      }
    }
    const databases = (await indexedDB.databases?.()) ?? [];
    for (const { name } of databases) {
      if (!name) continue;
      const db = await new Promise((resolve, reject) => {
        const request = indexedDB.open(name);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      for (const storeName of db.objectStoreNames) {
        const records = await new Promise((resolve, reject) => {
          const request = db.transaction(storeName, 'readonly').objectStore(storeName).getAll();
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
        });
        parts.push(name, storeName, JSON.stringify(records));
      }
      db.close();
    }
    return { text: parts.join('\n'), databases: databases.length };
  });
}

export const tests = [
  {
    name: 'keys panel: prefix warning while typing, Valid for a listing key and Invalid for a refused one',
    run: async (ctx) => {
      const { newPage, baseUrl, assert } = ctx;
      await withFakeProvider(ctx);
      const page = await newPage({ locale: 'en-US' });
      await openKeysPanel(page, baseUrl);
      const openai = row(page, 'openai');

      await openai.getByLabel('OpenAI').fill('x');
      await openai.getByTestId('prefix-warning').waitFor();
      assert((await openai.getByTestId('prefix-warning').textContent()).includes('Key should start with "sk-"'), 'prefix text');

      await openai.getByLabel('OpenAI').fill(VALID_KEY);
      assert((await openai.getByTestId('prefix-warning').count()) === 0, 'no warning once the prefix is right');
      await openai.getByRole('button', { name: 'Validate' }).click();
      await openai.locator('[data-status="valid"]').waitFor({ timeout: 30_000 });

      await openai.getByLabel('OpenAI').fill(INVALID_KEY);
      assert((await openai.locator('[data-status="valid"]').count()) === 0, 'editing drops the Valid badge');
      await openai.getByRole('button', { name: 'Validate' }).click();
      await openai.locator('[data-status="invalid"]').waitFor({ timeout: 30_000 });
      await openai.getByText('Invalid or expired key, or no models available for this account.').waitFor();
    },
  },
  {
    name: 'keys panel: a stopped service shows the unreachable state, and Retry brings it back',
    run: async ({ newPage, baseUrl, stopService, startService, assert, waitFor }) => {
      const page = await newPage({ locale: 'en-US' });
      // Page timers run only when the test advances them, so the periodic health
      // check cannot bring the panel back before Retry does.
      await page.clock.install();
      await openKeysPanel(page, baseUrl);
      await stopService();
      const down = page.getByTestId('backend-down');
      await waitFor(
        async () => {
          await page.clock.runFor(1_000);
          return (await down.count()) > 0;
        },
        { timeoutMs: 20_000, message: 'the unreachable state' },
      );
      assert((await down.textContent()).includes('Local server unavailable'), 'banner title');
      await startService();
      assert((await down.count()) === 1, 'still shown until Retry');
      await down.getByRole('button', { name: 'Retry' }).click();
      await down.waitFor({ state: 'detached', timeout: 5_000 });
    },
  },
  {
    name: 'keys panel: after a reload no key text is left in browser storage',
    run: async (ctx) => {
      const { newPage, baseUrl, assert, waitFor } = ctx;
      await withFakeProvider(ctx);
      const page = await newPage({ locale: 'en-US' });
      await openKeysPanel(page, baseUrl);
      const mistralKey = 'mistral-e2e-secret-5b81';
      await row(page, 'mistral').getByLabel('Mistral').fill(mistralKey);
      await row(page, 'openai').getByLabel('OpenAI').fill(VALID_KEY);
      await row(page, 'openai').getByRole('button', { name: 'Validate' }).click();
      await row(page, 'openai').locator('[data-status="valid"]').waitFor({ timeout: 30_000 });
      // The settings save is written: its cached key test is there, the key is not.
      await waitFor(async () => (await browserStorageDump(page)).text.includes('"apiKeysValidation":{"openai"'), {
        message: 'settings saved with the key test',
      });

      await page.reload();
      await page.getByTestId('settings-toggle').click();
      await page.getByRole('tab', { name: 'API keys' }).click();
      await page.getByTestId('keys-status').waitFor();
      const { text } = await browserStorageDump(page);
      for (const secret of [VALID_KEY, mistralKey, 'e2e-valid', 'e2e-secret']) {
        assert(!text.includes(secret), `browser storage holds no part of ${secret}`);
      }
      assert(text.includes('quillastro-settings-storage'), 'the settings save exists');
    },
  },
];
