// Session storage benchmark in Chromium: time to save and to load back a session of
// 500 turns with realistic answer lengths, time to list 1,000 stored sessions, what
// a map write costs the page thread with 1,000 sessions stored (long tasks seen with
// PerformanceObserver "longtask"), and the cost of one save with 1,000 sessions
// stored, one of which holds a 3 MB field, beside the same without it. Prints
// figures only.
//
// Usage: node bench/sessions.bench.mjs [rounds]   (default 5; medians are printed)
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const benchDir = dirname(fileURLToPath(import.meta.url));
const rounds = Math.max(1, Number(process.argv[2]) || 5);
const outDir = mkdtempSync(join(tmpdir(), 'quillastro-sessions-bench-'));

// The interface's own build settings (aliases, texts, workers), on the benchmark page.
await build({
  configFile: join(benchDir, '..', 'vite.config.ts'),
  root: join(benchDir, 'sessions-page'),
  logLevel: 'error',
  build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
});

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const server = createServer((req, res) => {
  const path = normalize(join(outDir, new URL(req.url, 'http://x').pathname.replace(/\/$/, '/index.html')));
  if (!path.startsWith(outDir)) return res.writeHead(403).end();
  try {
    const body = readFileSync(path);
    res.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const url = `http://127.0.0.1:${server.address().port}/index.html`;

const browser = await chromium.launch({
  executablePath: process.env.QUILLASTRO_CHROMIUM || '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ],
});
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(url);
  await page.waitForFunction(() => typeof window.runSessionBench === 'function');
  const r = await page.evaluate((n) => window.runSessionBench(n), rounds);
  const ms = (v) => `${v.toFixed(1)} ms`.padStart(10);
  console.log(`Session storage in Chromium (median of ${rounds}):`);
  console.log(`  500-turn session, ${(r.jsonChars / 1e6).toFixed(2)} M characters of JSON`);
  console.log(`    save (database payload, index, compressed map) ${ms(r.saveMs)}`);
  console.log(`    load back from the database                    ${ms(r.loadMs)}`);
  console.log(`  1,000 stored sessions`);
  console.log(`    list (session store: index + map)              ${ms(r.listMs)}   (${r.listed} listed)`);
  console.log(`    list (index only)                              ${ms(r.adapterListMs)}`);
  console.log(
    `    writing all 1,000 map entries at once (${(r.mapChars / 1024).toFixed(0)} K characters stored) ${ms(r.mapWriteMs)}`,
  );
  // The same writes with a worker, then on a page without workers (where a large entry is compressed on the page thread).
  for (const [label, query] of [
    ['with a worker', ''],
    ['without a worker', '?page-thread'],
  ]) {
    const writesPage = await browser.newPage();
    writesPage.on('pageerror', (error) => console.error('page error:', error.message));
    await writesPage.goto(url + query);
    await writesPage.waitForFunction(() => typeof window.runMapWriteBench === 'function');
    const w = await writesPage.evaluate((n) => window.runMapWriteBench(n), 10);
    await writesPage.close();
    console.log(
      `  Map writes of one renamed session with 1,000 stored, ${label} (${w.writes} writes, ${(w.mapChars / 1024).toFixed(0)} K characters stored)`,
    );
    console.log(`    page thread per write, median / max            ${ms(w.onThreadMedian)} ${ms(w.onThreadMax)}`);
    console.log(`    until the value is stored, median              ${ms(w.untilStoredMedian)}`);
    console.log(
      `    long tasks (over 50 ms) while saving           ${String(w.longTasks).padStart(10)}   (longest ${w.longestTask.toFixed(0)} ms; goal: none)`,
    );
  }
  // One save beside 1,000 stored sessions, with and without a 3 MB field in one of them.
  console.log(`  One save of a 20-turn session with 1,000 sessions stored (median of ${rounds}):`);
  for (const [label, large] of [
    ['none holding a large field', false],
    ['one holding a 3 MB field', true],
  ]) {
    const savePage = await browser.newPage();
    savePage.on('pageerror', (error) => console.error('page error:', error.message));
    await savePage.goto(url);
    await savePage.waitForFunction(() => typeof window.runSaveCostBench === 'function');
    const c = await savePage.evaluate(([n, big]) => window.runSaveCostBench(n, big), [rounds, large]);
    await savePage.close();
    console.log(
      `    ${label.padEnd(28)} page thread ${ms(c.onThreadMedian)}   until saved ${ms(c.untilSavedMedian)}   (${(c.storedChars / 1e6).toFixed(2)} M characters in local storage)`,
    );
  }
} finally {
  await browser.close();
  server.close();
  rmSync(outDir, { recursive: true, force: true });
}
