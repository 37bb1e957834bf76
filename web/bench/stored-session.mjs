// What the session benchmarks share: the built interface and the floor's page
// served on one origin (so both read the same storage), and the page-side timers
// that both run the same way.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { openWebKitPage } from './webkit.mjs';

const benchDir = dirname(fileURLToPath(import.meta.url));
const webDir = join(benchDir, '..');
const distDir = join(webDir, 'dist');
const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
};

/**
 * Builds the interface (the production build) and the floor's page, and serves
 * them on loopback: the interface at "/", the floor at "/floor/". Resolves with
 * the two addresses and a function that stops the server.
 */
export async function serveInterfaceAndFloor() {
  const built = spawnSync(join(webDir, 'node_modules', '.bin', 'vite'), ['build', '--logLevel', 'error'], {
    cwd: webDir,
    stdio: 'inherit',
  });
  if (built.status !== 0) throw new Error('the interface did not build');
  const floorDir = mkdtempSync(join(tmpdir(), 'quillastro-floor-'));
  await build({
    // The interface's own build settings (aliases, texts, style sheet), on the floor's page.
    configFile: join(webDir, 'vite.config.ts'),
    root: join(benchDir, 'stored-session-page'),
    base: '/floor/',
    publicDir: false,
    logLevel: 'error',
    build: { outDir: floorDir, emptyOutDir: true, chunkSizeWarningLimit: 8192 },
  });
  const server = createServer((req, res) => {
    const pathname = new URL(req.url ?? '/', 'http://x').pathname;
    const [root, rest] = pathname.startsWith('/floor/') ? [floorDir, pathname.slice(6)] : [distDir, pathname];
    const path = normalize(join(root, rest.endsWith('/') ? `${rest}index.html` : rest));
    if (!path.startsWith(root)) return res.writeHead(403).end();
    let body;
    try {
      body = readFileSync(path);
    } catch {
      return res.writeHead(404).end();
    }
    res.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' }).end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    app: `${base}/index.html`,
    floor: `${base}/floor/index.html`,
    close: async () => {
      await new Promise((done) => server.close(done));
      rmSync(floorDir, { recursive: true, force: true });
    },
  };
}

/** Chromium and WebKitGTK (the bare web-view window) behind one small interface: load a page, run a function in it. */
export async function openEngines(engines, firstUrl) {
  const opened = {};
  let browser = null;
  if (engines.includes('chromium')) {
    browser = await chromium.launch({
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
    // One profile for the run, as the program keeps one; each page a new tab (its own session storage).
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
    let page = null;
    opened.chromium = {
      goto: async (url) => {
        await page?.close();
        page = await context.newPage();
        page.on('pageerror', (error) => console.error('page error:', error.message));
        await page.goto(url);
      },
      evaluate: (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`),
      waitFor: (fn, timeout = 60_000) => page.waitForFunction(fn, undefined, { timeout, polling: 50 }),
      screenshot: (path) => page.screenshot({ path }),
      close: async () => {
        await page?.close();
        await context.close();
      },
    };
  }
  if (engines.includes('webkitgtk')) {
    const webkit = await openWebKitPage(firstUrl);
    opened.webkitgtk = {
      // One tab whose session storage outlives a load: emptied before each, as a new tab's is.
      goto: async (url) => {
        await webkit.evaluate(() => sessionStorage.clear());
        await webkit.goto(url);
      },
      evaluate: webkit.evaluate,
      waitFor: webkit.waitFor,
      close: webkit.close,
    };
  }
  return {
    engines: opened,
    close: async () => {
      for (const engine of Object.values(opened)) await engine.close();
      await browser?.close();
    },
  };
}

// ---------------------------------------------------------------- run in the pages (view and floor alike)

/**
 * Clicks the first history row and resolves at the first frame where what is on
 * screen is fully shown: the session's last entry drawn in view, no placeholder
 * or busy box in view, every answer in view drawn, the column not moving. Gives
 * the ms from the click, the ms to the first answer drawn in view, the entries
 * in view, and every storage write from the click until 2 s after.
 */
export function openFirstRow(last) {
  const writes = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    writes.push(`${this === window.sessionStorage ? 'session' : 'local'} storage "${key}" (${String(value).length} characters)`);
    return setItem.call(this, key, value);
  };
  const { put, add } = IDBObjectStore.prototype;
  IDBObjectStore.prototype.put = function (...args) {
    writes.push(`database "${this.name}" ${String(args[0]?.id ?? args[1] ?? '')}`);
    return put.apply(this, args);
  };
  IDBObjectStore.prototype.add = function (...args) {
    writes.push(`database "${this.name}" ${String(args[0]?.id ?? args[1] ?? '')}`);
    return add.apply(this, args);
  };
  const restore = () => {
    Storage.prototype.setItem = setItem;
    Object.assign(IDBObjectStore.prototype, { put, add });
  };
  const inView = (element, top, bottom) => {
    const r = element.getBoundingClientRect();
    return r.height > 0 && r.bottom > top && r.top < bottom;
  };
  return new Promise((resolve) => {
    let start = null;
    let firstAnswer = null;
    let previousTop = null;
    document.addEventListener('click', () => (start ??= performance.now()), { capture: true, once: true });
    const check = () => {
      const scroller = document.querySelector('[data-main-scroll]');
      const list = scroller?.querySelector('[data-list-entry]');
      if (scroller && list) {
        const box = scroller.getBoundingClientRect();
        const top = Math.max(0, box.top);
        const bottom = Math.min(window.innerHeight, box.bottom);
        const answers = [...scroller.querySelectorAll('.markdown-content')].filter((m) => inView(m, top, bottom));
        if (firstAnswer === null && answers.some((m) => m.childElementCount > 0)) firstAnswer = performance.now();
        const entries = [...scroller.querySelectorAll('[data-list-entry]')];
        const lastEntry = entries.find((e) => Number(e.dataset.listEntry) === last);
        const shown =
          lastEntry &&
          !lastEntry.hasAttribute('data-placeholder') &&
          inView(lastEntry, top, bottom) &&
          !entries.some((e) => e.hasAttribute('data-placeholder') && inView(e, top, bottom)) &&
          ![...scroller.querySelectorAll('[aria-busy="true"]')].some((e) => inView(e, top, bottom)) &&
          answers.length > 0 &&
          answers.every((m) => m.childElementCount > 0);
        const still = previousTop === scroller.scrollTop;
        previousTop = scroller.scrollTop;
        if (shown && still) {
          const end = performance.now();
          const positions = entries
            .filter((e) => !e.hasAttribute('data-placeholder') && inView(e, top, bottom))
            .map((e) => Number(e.dataset.listEntry));
          setTimeout(() => {
            restore();
            resolve({ ms: end - start, firstMs: firstAnswer - start, positions, writes });
          }, 2000);
          return;
        }
      }
      requestAnimationFrame(check);
    };
    document.querySelector('[data-testid=history-row] > button').click();
    requestAnimationFrame(check);
  });
}

/**
 * Scrolls the column from top to bottom and back in `frames` frames, one step per
 * frame. Gives each frame's duration and the frames that would paint a placeholder
 * or busy box at the middle of the column: checked after the frame's layout,
 * before its paint (a resize observer's callback).
 */
export function scrollThrough(frames) {
  const scroller = document.querySelector('[data-main-scroll]');
  const box = scroller.getBoundingClientRect();
  const x = (box.left + box.right) / 2;
  const y = (Math.max(0, box.top) + Math.min(window.innerHeight, box.bottom)) / 2;
  const sentinel = document.createElement('div');
  sentinel.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
  document.body.append(sentinel);
  let empty = 0;
  const observer = new ResizeObserver(() => {
    const hit = document.elementFromPoint(x, y);
    if (!hit || hit.closest('[data-placeholder], [aria-busy="true"]')) empty += 1;
  });
  observer.observe(sentinel);
  const max = scroller.scrollHeight - scroller.clientHeight;
  const half = frames / 2;
  const stamps = [];
  return new Promise((resolve) => {
    let i = 0;
    const step = (time) => {
      stamps.push(time);
      if (i > frames) {
        observer.disconnect();
        sentinel.remove();
        resolve({ durations: stamps.slice(1).map((t, n) => t - stamps[n]), empty, height: max });
        return;
      }
      scroller.scrollTop = Math.round(((i <= half ? i : frames - i) / half) * max);
      sentinel.style.width = `${1 + (i % 2)}px`;
      i += 1;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

// ---------------------------------------------------------------- figures

const sorted = (values) => [...values].sort((a, b) => a - b);
export const median = (values) => sorted(values)[Math.floor(values.length / 2)];
/** min/median/max */
export const spread = (values, digits = 0) => {
  const s = sorted(values);
  return `${s[0].toFixed(digits)}/${median(s).toFixed(digits)}/${s.at(-1).toFixed(digits)}`;
};
export const load = () => loadavg()[0];
export const pause = (ms) => new Promise((done) => setTimeout(done, ms));
