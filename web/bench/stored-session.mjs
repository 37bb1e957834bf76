// What the session benchmarks share: the built interface and the floor's page
// served on one origin (so both read the same storage), and the page-side timers
// that both run the same way.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { openWebKitPage } from './webkit.mjs';

const benchDir = dirname(fileURLToPath(import.meta.url));
const webDir = join(benchDir, '..');
const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
};

/**
 * Builds the interface (the production build, in a folder of its own) and the floor's page, and serves
 * them on loopback: the interface at "/", the floor at "/floor/". `headScript`,
 * when given, is put first in the interface's head, so that it runs before any of
 * its scripts (WebDriver cannot run one that early). Resolves with the two
 * addresses and a function that stops the server; `origins` more servers of the
 * same files give as many more origins, each with storage of its own. `builds`
 * names other interface builds already made (an earlier version's folder), each
 * served as many times on origins of its own, beside the same floor (`built`).
 */
export async function serveInterfaceAndFloor({ headScript = '', origins = 1, withService = false, builds = [] } = {}) {
  // Built apart from web/dist, which the program embeds and other runs may be serving.
  const distDir = mkdtempSync(join(tmpdir(), 'quillastro-interface-'));
  const built = spawnSync(
    join(webDir, 'node_modules', '.bin', 'vite'),
    ['build', '--logLevel', 'error', '--outDir', distDir, '--emptyOutDir'],
    { cwd: webDir, stdio: 'inherit' },
  );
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
  const serveFrom = (interfaceDir) => (req, res) => {
    const pathname = new URL(req.url ?? '/', 'http://x').pathname;
    // The service's paths go to it, as the interface's own server sends them.
    if (withService && (pathname.startsWith('/api/') || pathname === '/health')) return toService(req, res);
    const [root, rest] = pathname.startsWith('/floor/') ? [floorDir, pathname.slice(6)] : [interfaceDir, pathname];
    const path = normalize(join(root, rest.endsWith('/') ? `${rest}index.html` : rest));
    if (!path.startsWith(root)) return res.writeHead(403).end();
    let body;
    try {
      body = readFileSync(path);
    } catch {
      return res.writeHead(404).end();
    }
    if (headScript && path === join(interfaceDir, 'index.html'))
      body = String(body).replace('<head>', `<head><script>${headScript}</script>`);
    res.writeHead(200, { 'Content-Type': types[extname(path)] ?? 'application/octet-stream' }).end(body);
  };
  const servers = [];
  for (let i = 0; i < origins * (1 + builds.length); i += 1) {
    const server = createServer(serveFrom(i < origins ? distDir : builds[Math.floor(i / origins) - 1]));
    // With the service, the first origin is the one it lets a browser without its secret call.
    await new Promise((done) => server.listen(withService && i === 0 ? SERVICE_ORIGIN_PORT : 0, '127.0.0.1', done));
    servers.push(server);
  }
  const bases = servers.map((server, i) =>
    withService && i === 0 ? `http://localhost:${SERVICE_ORIGIN_PORT}` : `http://127.0.0.1:${server.address().port}`,
  );
  const service = withService ? await startService() : null;
  return {
    app: `${bases[0]}/index.html`,
    floor: `${bases[0]}/floor/index.html`,
    origins: bases.slice(0, origins).map((base) => ({ app: `${base}/index.html`, floor: `${base}/floor/index.html` })),
    built: builds.map((_, b) =>
      bases
        .slice(origins * (b + 1), origins * (b + 2))
        .map((base) => ({ app: `${base}/index.html`, floor: `${base}/floor/index.html` })),
    ),
    close: async () => {
      await service?.stop();
      for (const server of servers) await new Promise((done) => server.close(done));
      rmSync(floorDir, { recursive: true, force: true });
      rmSync(distDir, { recursive: true, force: true });
    },
  };
}

const SERVICE_ORIGIN_PORT = 3000;

function toService(req, res) {
  const forward = request(
    { host: '127.0.0.1', port: 8000, path: req.url, method: req.method, headers: req.headers },
    (answer) => {
      res.writeHead(answer.statusCode ?? 502, answer.headers);
      answer.pipe(res);
    },
  );
  forward.on('error', () => res.writeHead(502).end());
  req.pipe(forward);
}

/**
 * The project's service on its port, open (no secret) as for the browser tests, with
 * a data folder of its own: the interface opening a stored session hands it to the
 * service as the program does, rather than showing that the service cannot be reached.
 */
async function startService() {
  const backendDir = join(webDir, '..', 'backend');
  const dataDir = mkdtempSync(join(tmpdir(), 'quillastro-bench-data-'));
  const child = spawn(
    join(backendDir, 'venv', 'bin', 'python'),
    ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', '8000', '--log-level', 'warning'],
    {
      cwd: backendDir,
      env: { ...process.env, QUILLASTRO_DATA_DIR: dataDir, QUILLASTRO_SERVICE_SECRET: '' },
      stdio: 'inherit',
    },
  );
  for (let waited = 0; ; waited += 200) {
    if (child.exitCode !== null) throw new Error(`the service exited with ${child.exitCode}`);
    if (
      await fetch('http://127.0.0.1:8000/health').then(
        (r) => r.ok,
        () => false,
      )
    )
      break;
    if (waited > 30_000) throw new Error('the service does not answer');
    await pause(200);
  }
  return {
    stop: async () => {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((done) => child.once('exit', done));
      }
      rmSync(dataDir, { recursive: true, force: true });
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
        page.on('crash', () => console.error('the page crashed:', url));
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
 * Clicks the first history row and resolves once what is on screen is fully shown:
 * the session's last entry drawn in view, no placeholder or busy box in view,
 * every answer in view drawn, from a frame on which ten frames paint it in the
 * same place. Gives
 * the ms from the click, the ms to the first answer drawn in view, the entries
 * in view and where the last one starts, and every storage write from the click
 * until 2 s after.
 */
export function openFirstRow(last) {
  const writes = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    writes.push(
      `${this === window.sessionStorage ? 'session' : 'local'} storage "${key}" (${String(value).length} characters)`,
    );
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
  const measure = () => {
    const scroller = document.querySelector('[data-main-scroll]');
    const box = scroller.getBoundingClientRect();
    const top = Math.max(0, box.top);
    const bottom = Math.min(window.innerHeight, box.bottom);
    const answers = [...scroller.querySelectorAll('.markdown-content')].filter((m) => inView(m, top, bottom));
    const entries = [...scroller.querySelectorAll('[data-list-entry]')];
    const lastEntry = entries.find((e) => Number(e.dataset.listEntry) === last);
    const shown =
      !!lastEntry &&
      !lastEntry.hasAttribute('data-placeholder') &&
      inView(lastEntry, top, bottom) &&
      !entries.some((e) => e.hasAttribute('data-placeholder') && inView(e, top, bottom)) &&
      ![...scroller.querySelectorAll('[aria-busy="true"]')].some((e) => inView(e, top, bottom)) &&
      answers.length > 0 &&
      answers.every((m) => m.childElementCount > 0);
    return {
      shown,
      answer: answers.some((m) => m.childElementCount > 0),
      // Where the last entry starts on screen: nothing moves while it stays; the floor shows it there too.
      lastTop: lastEntry ? Math.round(lastEntry.getBoundingClientRect().top - box.top) : null,
      positions: entries
        .filter((e) => !e.hasAttribute('data-placeholder') && inView(e, top, bottom))
        .map((e) => Number(e.dataset.listEntry)),
    };
  };
  return new Promise((resolve) => {
    let start = null;
    let firstAnswer = null;
    let candidate = null;
    let frames = 0;
    let sentinel = null;
    let observer = null;
    let done = false;
    const finish = (result) => {
      done = true;
      observer?.disconnect();
      sentinel?.remove();
      setTimeout(() => {
        restore();
        resolve(result);
      }, 2000);
    };
    // What a frame paints, checked after its layout, just before its paint: a resize
    // observer created once the list is there, so after the page's own, whose callbacks come first.
    const check = () => {
      if (done) return;
      const now = performance.now();
      const state = measure();
      if (firstAnswer === null && state.answer) firstAnswer = now;
      if (state.shown && (candidate === null || candidate.lastTop === state.lastTop)) {
        candidate ??= { at: now, ...state };
        // Fully shown from the first of ten frames that stay so.
        if ((frames += 1) >= 10)
          finish({
            ms: candidate.at - start,
            firstMs: firstAnswer - start,
            positions: candidate.positions,
            lastTop: candidate.lastTop,
            writes,
          });
      } else {
        candidate = null;
        frames = 0;
      }
    };
    const frame = () => {
      if (done) return;
      if (performance.now() - start > 120_000) {
        // What stayed on screen tells why.
        const state = measure();
        const alert = document.querySelector('[data-main-scroll] [role="alert"]')?.textContent?.slice(0, 80);
        finish({
          error:
            `not fully shown within 2 minutes (last entry ${state.lastTop ?? 'not drawn'} px from the column's top, ` +
            `entries in view ${state.positions.join(', ') || 'none'}${alert ? `; alert "${alert}"` : ''})`,
        });
        return;
      }
      if (!observer && document.querySelector('[data-main-scroll] [data-list-entry]')) {
        sentinel = document.createElement('div');
        sentinel.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
        document.body.append(sentinel);
        observer = new ResizeObserver(check);
        observer.observe(sentinel);
      } else if (sentinel) sentinel.style.width = sentinel.style.width === '1px' ? '2px' : '1px';
      requestAnimationFrame(frame);
    };
    document.addEventListener('click', () => (start ??= performance.now()), { capture: true, once: true });
    document.querySelector('[data-testid=history-row] > button').click();
    requestAnimationFrame(frame);
  });
}

/**
 * Scrolls the column from top to bottom and back in `frames` frames, one step per
 * frame, from the top at rest (1 s after it is put there). Gives each frame's duration and the frames that would paint a placeholder
 * or busy box at the middle of the column: checked after the frame's layout,
 * before its paint (a resize observer's callback).
 */
export async function scrollThrough(frames) {
  const scroller = document.querySelector('[data-main-scroll]');
  // From the top, at rest: the view opened at the session's end.
  scroller.scrollTop = 0;
  await new Promise((settled) => setTimeout(settled, 1000));
  const box = scroller.getBoundingClientRect();
  const x = (box.left + box.right) / 2;
  const y = (Math.max(0, box.top) + Math.min(window.innerHeight, box.bottom)) / 2;
  const sentinel = document.createElement('div');
  sentinel.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
  document.body.append(sentinel);
  let empty = -1; // the observer's first callback comes at once, not from a step
  const observer = new ResizeObserver(() => {
    const hit = document.elementFromPoint(x, y);
    if (empty < 0) empty = 0;
    else if (!hit || hit.closest('[data-placeholder], [aria-busy="true"]')) empty += 1;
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
  if (values.length === 0) return 'none';
  const s = sorted(values);
  return `${s[0].toFixed(digits)}/${median(s).toFixed(digits)}/${s.at(-1).toFixed(digits)}`;
};
export const load = () => loadavg()[0];
export const pause = (ms) => new Promise((done) => setTimeout(done, ms));
