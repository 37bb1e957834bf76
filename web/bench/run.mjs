// Benchmark of the built interface: sizes (initial script and total; raw, gzip,
// Brotli), the times to the first render, the first paint and the first screen in
// Chromium, and every script fetched before that paint, beside a minimal React
// page built by the same bundler (bench/minimal-react-page). Prints figures only.
//
// Usage: npm run bench [-- runs]   (default 7 page loads)
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { mkdtempSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { build as viteBuild } from 'vite';
import react from '@vitejs/plugin-react';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const distDir = join(webDir, 'dist');
const runs = Math.max(1, Number(process.argv[2]) || 7);

const build = spawnSync(join(webDir, 'node_modules', '.bin', 'vite'), ['build', '--logLevel', 'error'], {
  cwd: webDir,
  stdio: 'inherit',
});
if (build.status !== 0) process.exit(build.status ?? 1);

function files(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

function sizes(path) {
  const bytes = readFileSync(path);
  return {
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`;
const add = (a, b) => ({ raw: a.raw + b.raw, gzip: a.gzip + b.gzip, brotli: a.brotli + b.brotli });
const zero = { raw: 0, gzip: 0, brotli: 0 };

// The initial script: what index.html loads or preloads, and every chunk those
// import statically (dynamic `import(...)` chunks load on demand and do not count).
const indexHtml = readFileSync(join(distDir, 'index.html'), 'utf8');
const mainScript = indexHtml.match(/<script[^>]+src="\/?([^"]+\.js)"/)?.[1];
const staticImport = /(?:^|[;}\n])\s*(?:import|export)\s*(?:[^'"`();]*?\bfrom\s*)?["']([^"']+\.js)["']/g;
const initialScripts = [];
for (const [, src] of indexHtml.matchAll(/<(?:script|link)\b[^>]*?(?:src|href)="\/?([^"]+\.js)"/g)) {
  const path = join(distDir, src);
  if (!initialScripts.includes(path)) initialScripts.push(path);
}
for (let i = 0; i < initialScripts.length; i++) {
  for (const [, spec] of readFileSync(initialScripts[i], 'utf8').matchAll(staticImport)) {
    const path = resolve(dirname(initialScripts[i]), spec);
    if (!initialScripts.includes(path)) initialScripts.push(path);
  }
}
const all = files(distDir);
const byKind = { scripts: zero, styles: zero, fonts: zero, other: zero };
let total = zero;
for (const path of all) {
  const s = sizes(path);
  total = add(total, s);
  const ext = extname(path);
  const kind = ext === '.js' ? 'scripts' : ext === '.css' ? 'styles' : /\.(woff2?|ttf)$/.test(ext) ? 'fonts' : 'other';
  byKind[kind] = add(byKind[kind], s);
}
const main = initialScripts.map(sizes).reduce(add, zero);

console.log(
  `Built interface (raw / gzip -9 / Brotli q11); initial script ${mainScript}` +
    (initialScripts.length > 1 ? ` and ${initialScripts.length - 1} chunk(s) it imports statically:` : ':'),
);
const row = (label, s) =>
  console.log(
    `  ${label.padEnd(28)} ${kb(s.raw).padStart(11)} ${kb(s.gzip).padStart(11)} ${kb(s.brotli).padStart(11)}`,
  );
row('initial script', main);
console.log('  (goal for the initial script: 120 KiB gzip or less)');
row('all scripts', byKind.scripts);
row('style sheets', byKind.styles);
row('fonts', byKind.fonts);
row('other', byKind.other);
row(`total (${all.length} files)`, total);

// A tiny static server: the page's own probes of the service simply fail.
const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.txt': 'text/plain',
};
// The floor: a minimal React page built by the same bundler, served the same way.
const minimalDir = mkdtempSync(join(tmpdir(), 'quillastro-minimal-react-'));
await viteBuild({
  configFile: false,
  root: join(webDir, 'bench', 'minimal-react-page'),
  plugins: [react()],
  logLevel: 'error',
  build: { outDir: minimalDir, emptyOutDir: true, modulePreload: { polyfill: false } },
});

const serve = (folder) => (req, res) => {
  const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  let file = join(folder, path === '/' ? 'index.html' : path);
  if (relative(folder, file).startsWith('..')) file = join(folder, 'index.html');
  try {
    const body = readFileSync(file);
    res.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404).end();
  }
};
const server = createServer(serve(distDir));
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://localhost:${server.address().port}/`;
const minimalServer = createServer(serve(minimalDir));
await new Promise((r) => minimalServer.listen(0, '127.0.0.1', r));
const minimalUrl = `http://localhost:${minimalServer.address().port}/`;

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
const firstRender = [];
const fcp = [];
const firstScreen = [];
let beforePaint = [];
let minimalBeforePaint = [];
// Every script whose fetch started before the first contentful paint, with its size on the wire.
const scriptsBeforePaint = () => {
  const paint = performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null;
  return performance
    .getEntriesByType('resource')
    .filter((e) => e.initiatorType === 'script' || e.name.endsWith('.js'))
    .filter((e) => paint !== null && e.startTime < paint)
    .map((e) => ({ name: new URL(e.name).pathname, size: e.encodedBodySize }));
};
try {
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    await page.addInitScript(() => {
      const observer = new MutationObserver(() => {
        const root = document.getElementById('root');
        if (root && root.childElementCount > 0) window.__firstRenderMs ??= performance.now();
        // The first screen: the strategy's view in place of its loading line.
        if (document.querySelector('main > :not([role="status"])')) {
          window.__firstScreenMs = performance.now();
          observer.disconnect();
        }
      });
      observer.observe(document, { childList: true, subtree: true });
    });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.__firstScreenMs !== undefined);
    await page.waitForTimeout(50);
    const m = await page.evaluate(() => {
      const paint = performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null;
      return {
        render: window.__firstRenderMs,
        screen: window.__firstScreenMs,
        fcp: paint,
      };
    });
    m.scripts = await page.evaluate(scriptsBeforePaint);
    // The first load warms the browser; it is not counted.
    if (i > 0 || runs === 1) {
      firstRender.push(m.render);
      firstScreen.push(m.screen);
      if (m.fcp !== null) fcp.push(m.fcp);
      beforePaint = m.scripts;
    }
    await context.close();
  }
  // The floor, the same way: what its page fetched before its first paint.
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext({ locale: 'en-US' });
    const page = await context.newPage();
    await page.goto(minimalUrl, { waitUntil: 'load' });
    await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
    minimalBeforePaint = await page.evaluate(scriptsBeforePaint);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
  minimalServer.close();
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length
    ? `median ${s[Math.floor(s.length / 2)].toFixed(0)} ms (min ${s[0].toFixed(0)}, max ${s.at(-1).toFixed(0)}, n=${s.length})`
    : 'n/a';
};
console.log('Chromium, from navigation start (cold context, warm browser):');
console.log(`  first render of the root     ${stats(firstRender)}`);
console.log(`  first contentful paint       ${stats(fcp)}`);
console.log(`  first screen (strategy view) ${stats(firstScreen)}`);
console.log(
  `Scripts fetched before the first contentful paint (last run): ${beforePaint.length} files, ` +
    `${kb(beforePaint.reduce((sum, s) => sum + s.size, 0))} raw`,
);
for (const s of [...beforePaint].sort((a, b) => b.size - a.size))
  console.log(`  ${kb(s.size).padStart(10)}  ${s.name}`);
// Compared compressed, as the goal is stated: each file's gzip -9 size from the built files.
const gzipOf = (folder, list) => list.reduce((sum, s) => sum + sizes(join(folder, s.name)).gzip, 0);
const ours = gzipOf(distDir, beforePaint);
const floor = gzipOf(minimalDir, minimalBeforePaint);
console.log(
  `Scripts fetched before the first paint, gzip -9: the interface ${kb(ours)} in ${beforePaint.length} files, ` +
    `a minimal React page built the same way ${kb(floor)} in ${minimalBeforePaint.length} files; ratio ` +
    `${(ours / floor).toFixed(2)} (goal 1.5 or less)`,
);
