// Browser end-to-end tests: the built interface served on http://localhost:3000
// by vite preview, driven in Debian's chromium through playwright-core.
import { spawn } from 'node:child_process';
import { chromium } from 'playwright-core';

const BASE = 'http://localhost:3000';

async function waitForServer(url, ms) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try { const r = await fetch(url); if (r.ok) return; } catch { /* not up yet */ }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`server at ${url} did not start`);
}

const server = spawn('npx', ['vite', 'preview', '--port', '3000', '--strictPort'], { stdio: 'ignore', detached: true });
let passed = 0, failed = 0;
try {
  await waitForServer(BASE, 30000);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const page = await browser.newPage();
    await page.goto(BASE);
    const title = await page.title();
    if (title === 'Quillastro') { passed++; } else { failed++; console.error(`title: expected Quillastro, got ${title}`); }
  } finally {
    await browser.close();
  }
} finally {
  try { process.kill(-server.pid); } catch { /* gone */ }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
