// The API keys panel against the real service and a fake provider.
import type { Page } from '@playwright/test';
import { expect, test, withFakeProvider } from './fixtures';

const VALID_KEY = 'sk-e2e-valid-7f3a9c';
const INVALID_KEY = 'sk-invalid-e2e-41d2';

async function openKeysPanel(page: Page) {
  await page.goto('/');
  await page.getByTestId('settings-toggle').click();
  await page.getByRole('tab', { name: 'API keys' }).click();
  await page.getByTestId('keys-status').waitFor();
}

const row = (page: Page, provider: string) => page.locator(`[data-provider="${provider}"]`);

/** Every text the page keeps in local storage, session storage and IndexedDB. */
async function browserStorageDump(page: Page) {
  return page.evaluate(async () => {
    const parts: string[] = [];
    for (const store of [localStorage, sessionStorage]) {
      for (let i = 0; i < store.length; i++) {
        const key = store.key(i)!;
        parts.push(key, store.getItem(key) ?? '');
      }
    }
    const databases = (await indexedDB.databases?.()) ?? [];
    for (const { name } of databases) {
      if (!name) continue;
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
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

test('keys panel: prefix warning while typing, Valid for a listing key and Invalid for a refused one', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service);
  const page = await newPage({ locale: 'en-US' });
  await openKeysPanel(page);
  const openai = row(page, 'openai');

  await openai.getByLabel('OpenAI').fill('x');
  await openai.getByTestId('prefix-warning').waitFor();
  expect(await openai.getByTestId('prefix-warning').textContent(), 'prefix text').toContain(
    'Key should start with "sk-"',
  );

  await openai.getByLabel('OpenAI').fill(VALID_KEY);
  expect(await openai.getByTestId('prefix-warning').count(), 'no warning once the prefix is right').toBe(0);
  await openai.getByRole('button', { name: 'Validate' }).click();
  await openai.locator('[data-status="valid"]').waitFor({ timeout: 30_000 });

  await openai.getByLabel('OpenAI').fill(INVALID_KEY);
  expect(await openai.locator('[data-status="valid"]').count(), 'editing drops the Valid badge').toBe(0);
  await openai.getByRole('button', { name: 'Validate' }).click();
  await openai.locator('[data-status="invalid"]').waitFor({ timeout: 30_000 });
  await openai.getByText('Invalid or expired key, or no models available for this account.').waitFor();
});

test('keys panel: a stopped service shows the unreachable state, and Retry brings it back', async ({
  newPage,
  service,
}) => {
  const page = await newPage({ locale: 'en-US' });
  // Page timers run only when the test advances them, so the periodic health
  // check cannot bring the panel back before Retry does.
  await page.clock.install();
  await openKeysPanel(page);
  await service.stop();
  const down = page.getByTestId('backend-down');
  await expect
    .poll(
      async () => {
        await page.clock.runFor(1_000);
        return (await down.count()) > 0;
      },
      { message: 'the unreachable state', timeout: 20_000, intervals: [100] },
    )
    .toBe(true);
  expect(await down.textContent(), 'banner title').toContain('Local server unavailable');
  await service.start();
  expect(await down.count(), 'still shown until Retry').toBe(1);
  await down.getByRole('button', { name: 'Retry' }).click();
  await down.waitFor({ state: 'detached', timeout: 5_000 });
});

test('keys panel: after a reload no key text is left in browser storage', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service);
  const page = await newPage({ locale: 'en-US' });
  await openKeysPanel(page);
  const mistralKey = 'mistral-e2e-secret-5b81';
  await row(page, 'mistral').getByLabel('Mistral').fill(mistralKey);
  await row(page, 'openai').getByLabel('OpenAI').fill(VALID_KEY);
  await row(page, 'openai').getByRole('button', { name: 'Validate' }).click();
  await row(page, 'openai').locator('[data-status="valid"]').waitFor({ timeout: 30_000 });
  // The settings save is written: its cached key test is there, the key is not.
  await expect
    .poll(async () => (await browserStorageDump(page)).text.includes('"apiKeysValidation":{"openai"'), {
      message: 'settings saved with the key test',
      timeout: 10_000,
    })
    .toBe(true);

  await page.reload();
  await page.getByTestId('settings-toggle').click();
  await page.getByRole('tab', { name: 'API keys' }).click();
  await page.getByTestId('keys-status').waitFor();
  const { text } = await browserStorageDump(page);
  for (const secret of [VALID_KEY, mistralKey, 'e2e-valid', 'e2e-secret']) {
    expect(text.includes(secret), `browser storage holds no part of ${secret}`).toBe(false);
  }
  expect(text.includes('quillastro-settings-storage'), 'the settings save exists').toBe(true);
});
