// The settings screens in the browser: service state at start-up, the model picker's
// row tooltips, and tab labels in every interface language.
import type { Locator, Page } from '@playwright/test';
import { expect, test } from './fixtures';

const LANGUAGES = ['fr-FR', 'en-US', 'es', 'it', 'de', 'nl', 'pt', 'pl', 'sv', 'da', 'no'];

const serviceState = (page: Page) => page.getByTestId('service-status').getAttribute('data-service-state');

/** How many lines a control's text takes, and whether any of it is cut off. */
function textLayout(control: Locator) {
  return control.evaluate((element) => {
    const tops = new Set<number>();
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent?.trim()) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const rect of range.getClientRects()) tops.add(Math.round(rect.top));
    }
    const clipped = [element, ...element.querySelectorAll('*')].some((e) => e.scrollWidth > e.clientWidth + 1);
    return { text: element.textContent ?? '', lines: tops.size, clipped, width: element.getBoundingClientRect().width };
  });
}

test('no "not responding" during a normal start: the service starts shortly after the page', async ({
  newPage,
  service,
}) => {
  await service.stop();
  const page = await newPage({ locale: 'en-US' });
  // Everything the page shows about the service, from its first paint on.
  await page.addInitScript(() => {
    const seen = new Set<string>();
    (window as unknown as { __shown: Set<string> }).__shown = seen;
    const check = () => {
      const state = document.querySelector('[data-testid="service-status"]')?.getAttribute('data-service-state');
      if (state) seen.add(state);
      if (document.querySelector('[data-testid="backend-down"]')) seen.add('unavailable box');
      if (document.body?.textContent?.includes('not responding')) seen.add('not responding');
    };
    new MutationObserver(check).observe(document, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
  });
  await page.goto('/');
  await page.getByTestId('settings-toggle').click();
  await page.getByRole('tab', { name: 'API keys' }).click();
  await page.getByTestId('keys-status').waitFor();
  expect(await serviceState(page)).toBe('checking');

  await page.waitForTimeout(2500);
  await service.start();
  await expect
    .poll(() => serviceState(page), { message: 'ready once the service answers', timeout: 20_000 })
    .toBe('ready');
  const shown = await page.evaluate(() => [...(window as unknown as { __shown: Set<string> }).__shown]);
  expect(shown).toContain('checking');
  expect(shown).not.toContain('down');
  expect(shown).not.toContain('unavailable box');
  expect(shown).not.toContain('not responding');
});

test('a model picker row tooltip is visible and on top of the list', async ({ newPage }) => {
  const page = await newPage({ locale: 'en-US', viewport: { width: 1400, height: 900 } });
  await page.goto('/');
  // After the first start's model sync (no key: remote models off) a restart turns the
  // catalogue models on again and skips the sync, as the last one is recent.
  await expect.poll(() => serviceState(page), { timeout: 20_000 }).toBe('ready');
  await page.reload();
  await page.getByTestId('settings-toggle').click();
  // A Mistral key makes the Mistral models available, so that the list has several rows.
  await page.getByRole('tab', { name: 'API keys' }).click();
  await page.getByLabel('Mistral').fill('mistral-e2e-key');
  await page.getByRole('tab', { name: 'Models' }).click();
  await page.getByRole('button', { name: 'Select a model...' }).first().click();
  const list = page.getByRole('listbox');
  await list.waitFor();
  const options = list.getByRole('option');
  expect(await options.count()).toBeGreaterThan(2);

  const row = options.nth(2);
  const name = (await row.textContent())!.trim();
  await row.hover();
  const tooltip = page.getByRole('tooltip');
  await expect(tooltip).toBeVisible();
  await expect(tooltip).toContainText(name);
  const hit = await tooltip.evaluate((box) => {
    const rect = box.getBoundingClientRect();
    const top = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
    return { onTop: !!top && box.contains(top), inView: rect.top >= 0 && rect.bottom <= window.innerHeight };
  });
  expect(hit, 'the tooltip is the element at its own centre').toEqual({ onTop: true, inView: true });
});

test('tab labels stay on one line in all eleven languages at the sidebar width', async ({ newPage }) => {
  const page = await newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto('/');
  const sidebar = page.getByTestId('right-sidebar');
  const problems: string[] = [];
  for (const language of LANGUAGES) {
    await page.evaluate((lng) => localStorage.setItem('i18nextLng', lng), language);
    await page.reload();
    await page.getByTestId('settings-toggle').click();
    const tabs = sidebar.getByRole('tab');
    await expect(tabs).toHaveCount(3);
    for (const tab of await tabs.all()) {
      const layout = await textLayout(tab);
      if (layout.lines !== 1 || layout.clipped) problems.push(`${language} sidebar tab ${JSON.stringify(layout)}`);
    }
    await tabs.nth(2).click();
    const subTabs = sidebar.getByRole('tabpanel').getByRole('tab');
    await expect(subTabs).toHaveCount(3);
    const widths: number[] = [];
    for (const tab of await subTabs.all()) {
      const layout = await textLayout(tab);
      widths.push(layout.width);
      if (layout.lines !== 1 || layout.clipped) problems.push(`${language} models sub-tab ${JSON.stringify(layout)}`);
    }
    if (Math.max(...widths) - Math.min(...widths) > 1) problems.push(`${language} sub-tab widths ${widths.join(', ')}`);
  }
  expect(problems).toEqual([]);
});
