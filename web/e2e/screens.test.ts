// What a user meets on the debate screens in the browser, against the real
// service and the fake provider: the copy and the export say what they did,
// every text is there in every language with its numbers and money written
// the language's way, nothing is cut at 1400 px with both sidebars open, and
// a new turn scrolls into view with its header visible.
import type { Page } from '@playwright/test';
import { chooseCrossModels, enterProviderKeys, expect, test, withFakeProvider } from './fixtures';

const FAST = 'gpt-4o';
const SLOW = 'mistral-large-latest';
const SUBJECT = 'Should cities ban cars from their centres?';
// Long answers: the session counts thousands of tokens, so that digit grouping shows.
const SCRIPT = {
  models: {
    [FAST]: { texts: ['Fast answer {n}. '.repeat(60)], latency_ms: 100 },
    [SLOW]: { texts: ['Slow answer {n}. '.repeat(80)], latency_ms: 300 },
  },
};
const LANGUAGES = [
  ['fr-FR', 'Français'],
  ['en-US', 'English'],
  ['es', 'Español'],
  ['it', 'Italiano'],
  ['de', 'Deutsch'],
  ['nl', 'Nederlands'],
  ['pt', 'Português'],
  ['pl', 'Polski'],
  ['sv', 'Svenska'],
  ['da', 'Dansk'],
  ['no', 'Norsk'],
] as const;

/** Launches and continues once an adaptive cross dialogue; the page is in English. */
async function debate(page: Page) {
  await page.goto('/');
  await enterProviderKeys(page, { openai: 'sk-e2e-screens-1', mistral: 'e2e-screens-2' });
  await page.getByTestId('cross-sync-models').click();
  await expect(page.getByTestId('cross-sync-dialog')).toContainText('OpenAI:', { timeout: 30_000 });
  await page.getByTestId('cross-sync-dialog-close').click();
  await chooseCrossModels(page, [FAST, SLOW]);
  await page.getByTestId('cross-subject').fill(SUBJECT);
  await page.getByTestId('cross-launch').click();
  await expect(page.getByText('Slow answer 1.').first()).toBeVisible({ timeout: 30_000 });
  await page.getByTestId('cross-continue').click();
  await expect(page.getByText('Slow answer 2.').first()).toBeVisible({ timeout: 30_000 });
}

async function openBothSidebars(page: Page) {
  await page.getByTestId('left-sidebar-rail').getByRole('button').first().click();
  await page.getByTestId('left-sidebar-panel').waitFor();
  await page.getByTestId('settings-toggle').click();
  await page.getByTestId('right-sidebar').waitFor();
}

/** Texts on screen (and in labels and placeholders) that are translation keys, not texts. */
async function rawKeys(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const texts = [document.body.innerText];
    for (const el of document.querySelectorAll('[placeholder], [aria-label], [title]'))
      for (const name of ['placeholder', 'aria-label', 'title']) texts.push(el.getAttribute(name) ?? '');
    const found = new Set<string>();
    const patterns = [
      /\b(?:common|errors|orchestration|metrics|settings|strategies):[A-Za-z][\w.]*/g,
      /\b[a-z]+[A-Z][A-Za-z]*(?:\.[A-Za-z_]+)+/g,
    ];
    for (const text of texts) for (const pattern of patterns) for (const m of text.matchAll(pattern)) found.add(m[0]);
    return [...found];
  });
}

/** A pattern of how a language writes an amount: its digits, grouping and signs, as Intl writes them. */
function shapeOf(sample: string): RegExp {
  const escaped = sample.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/\d+/g, '\\d+');
  return new RegExp(escaped.replace(/[\u00a0\u202f ]/g, '[\\u00a0\\u202f ]'));
}

test('copy, export, layout at 1400 px with both sidebars, and the new turn in view', async ({
  newPage,
  startProcess,
  service,
}) => {
  await withFakeProvider(startProcess, service, SCRIPT);
  const page = await newPage({
    locale: 'en-US',
    viewport: { width: 1400, height: 900 },
    permissions: ['clipboard-read', 'clipboard-write'],
  });
  const alerts: string[] = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    void dialog.accept();
  });
  await debate(page);

  // The new turn's header sits just below the sticky session line, in view.
  await page.waitForTimeout(2500);
  const placement = await page.evaluate(() => {
    const cards = document.querySelectorAll('[data-testid=turn-card]');
    const header = cards[cards.length - 1].querySelector('[data-testid=turn-number]')!.getBoundingClientRect();
    const line = document.getElementById('session-info-line')!.getBoundingClientRect();
    const column = document.querySelector('[data-main-scroll]')!.getBoundingClientRect();
    return { header: header.top, lineBottom: line.bottom, columnBottom: column.bottom };
  });
  expect(placement.header).toBeGreaterThanOrEqual(placement.lineBottom);
  expect(placement.header).toBeLessThan(placement.columnBottom - 100);

  // Nothing is cut with both sidebars open: a group of figures is not broken, the session line
  // wraps rather than cut a model's name, and takes two lines at most.
  await openBothSidebars(page);
  await page.waitForTimeout(500);
  const layout = await page.evaluate(() => {
    const cut: string[] = [];
    for (const label of document.querySelectorAll<HTMLElement>('[data-testid=turn-response] .whitespace-nowrap'))
      if (label.scrollWidth > label.clientWidth + 1 || label.getClientRects().length > 1) cut.push(label.innerText);
    const line = document.getElementById('session-info-line')!.firstElementChild as HTMLElement;
    for (const fact of line.querySelectorAll<HTMLElement>('*'))
      if (fact.scrollWidth > fact.clientWidth + 1 && getComputedStyle(fact).overflowX !== 'visible')
        cut.push(fact.innerText);
    const fontSize = parseFloat(getComputedStyle(line).fontSize);
    return { cut, text: line.innerText, lineHeight: line.getBoundingClientRect().height, fontSize };
  });
  expect(layout.cut).toEqual([]);
  expect(layout.text).toContain('Model A : GPT-4o');
  expect(layout.text).toContain('Model B : Mistral Large');
  expect(layout.lineHeight, 'the session line holds two lines at most').toBeLessThan(layout.fontSize * 3.6);

  // Copy: the session reaches the clipboard, and the page says so.
  await page.getByTestId('cross-header-actions').getByTestId('cross-copy').click();
  await expect
    .poll(() => alerts.at(-1))
    .toBe('Session copied! Paste it in the chat (Ctrl+V) or drag and drop the downloaded file.');
  const copied = JSON.parse(await page.evaluate(() => navigator.clipboard.readText()));
  expect(copied.strategyId).toBe('cross_dialogue_adaptive');
  expect(JSON.stringify(copied)).toContain('Slow answer 2.');

  // Export: the browser gets the file, and the page says where it went.
  await page.getByTestId('cross-header-actions').locator('[aria-haspopup=menu]').hover();
  const download = page.waitForEvent('download');
  await page.getByTestId('export-menu').getByRole('menuitem').nth(1).click();
  const file = (await download).suggestedFilename();
  expect(file).toMatch(/^quillastro_session_.*\.md$/);
  await expect(page.getByTestId('file-notice')).toHaveText(
    `${file} was handed to your browser, which saves it in its download folder.`,
  );
});

test('every screen has its texts in every language, with its numbers and money written that way', async ({
  newPage,
  startProcess,
  service,
}) => {
  // Three screens in eleven languages.
  test.setTimeout(240_000);
  await withFakeProvider(startProcess, service, SCRIPT);
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 900 } });
  page.on('dialog', (dialog) => void dialog.accept());
  await debate(page);
  await openBothSidebars(page);
  const sidebar = page.getByTestId('right-sidebar');

  const sweep = async (where: string, settingsTabs: number[], check?: (language: string) => Promise<void>) => {
    for (const [language, name] of LANGUAGES) {
      await sidebar.getByRole('tab').nth(0).click();
      await sidebar.getByRole('radio', { name }).click();
      await expect(page.locator('html')).toHaveAttribute('lang', language);
      for (const tab of settingsTabs) {
        await sidebar.getByRole('tab').nth(tab).click();
        expect(await rawKeys(page), `${where}, ${language}, settings tab ${tab}`).toEqual([]);
      }
      await check?.(language);
    }
  };

  // The session screen with each settings tab: API keys, models, language.
  await sweep('session screen', [1, 2, 0], async (language) => {
    const line = await page.locator('#session-info-line').innerText();
    const money = new Intl.NumberFormat(language === 'pt' ? 'pt-PT' : language, {
      style: 'currency',
      currency: 'EUR',
      minimumFractionDigits: 4,
    }).format(0.0012);
    expect(line, `money in ${language}`).toMatch(shapeOf(money));
    // The session's token total, grouped as the language groups digits ("2 405" in French, "2405" in Spanish).
    const shown = /([\d.,\u00a0\u202f ]+) tokens/.exec(line)?.[1].trim() ?? '';
    const total = Number(shown.replace(/\D/g, ''));
    expect(total).toBeGreaterThan(999);
    expect(shown, `tokens in ${language}`).toBe(
      new Intl.NumberFormat(language === 'pt' ? 'pt-PT' : language).format(total),
    );
  });

  // The trilogue screens, switched to while the page is in English.
  for (const strategy of ['Cross trilogue', 'Adaptive Cross Trilogue']) {
    await sidebar.getByRole('tab').nth(0).click();
    await sidebar.getByRole('radio', { name: 'English' }).click();
    await page.getByRole('combobox', { name: 'Strategy' }).click();
    await page.getByRole('option', { name: strategy, exact: true }).click();
    await page.getByTestId('trilogue-launch').waitFor();
    await sweep(strategy, [0]);
  }
});
