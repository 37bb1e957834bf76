// A WebKitGTK page for the benchmarks: the bare web-view window of bench/native
// (build/bench/bare_window) driven through WebKit's WebDriver. Needs a display:
// run the benchmark inside scripts/test-env.sh.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const bareWindow = process.env.QUILLASTRO_BARE_WINDOW || join(root, 'build', 'bench', 'bare_window');

const freePort = () =>
  new Promise((done) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** Opens `url` in a new bare WebKitGTK window; `evaluate(fn, ...args)` runs `fn` in the page and awaits it. */
export async function openWebKitPage(url) {
  if (!existsSync(bareWindow)) throw new Error(`${bareWindow} is missing: build the project first`);
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, QUILLASTRO_AUTOMATION: '1' },
    stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const reply = await fetch(base + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await reply.json();
    if (!reply.ok) throw new Error(`WebDriver ${path}: ${JSON.stringify(json).slice(0, 400)}`);
    return json.value;
  };
  let session = null;
  for (let i = 0; i < 100 && !session; i++) {
    try {
      session = (
        await call('POST', '/session', {
          capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: bareWindow, args: [] } } },
        })
      ).sessionId;
    } catch {
      await pause(100);
    }
  }
  if (!session) {
    driver.kill();
    throw new Error('no WebDriver session with the bare window');
  }
  await call('POST', `/session/${session}/url`, { url });
  let runs = 0;
  return {
    /** Loads `url` afresh. */
    goto: (address) => call('POST', `/session/${session}/url`, { url: address }),
    /**
     * Runs `fn(...args)` in the page (it may return a promise) and gives its JSON result.
     * Started, then polled: a long run would outlast the HTTP client's wait for an answer.
     */
    evaluate: async (fn, ...args) => {
      const slot = `r${(runs += 1)}`;
      await call('POST', `/session/${session}/execute/sync`, {
        script: `const slot = arguments[0]; const done = (value) => { (window.__benchRuns ??= {})[slot] = { value }; };
          try { Promise.resolve((${fn})(...Array.from(arguments).slice(1))).then(done, (e) => done({ error: String(e) })); }
          catch (e) { done({ error: String(e) }); }`,
        args: [slot, ...args],
      });
      // The result comes back as JSON text: WebDriver's own conversion of a large value has failed now and then.
      for (;;) {
        const found = await call('POST', `/session/${session}/execute/sync`, {
          script:
            'const r = window.__benchRuns && window.__benchRuns[arguments[0]]; if (r) delete window.__benchRuns[arguments[0]]; return r ? JSON.stringify(r) : null;',
          args: [slot],
        });
        if (found) return JSON.parse(found).value;
        await pause(100);
      }
    },
    /** Waits until `fn()` in the page gives a true value. */
    waitFor: async (fn, timeoutMs = 30_000) => {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const value = await call('POST', `/session/${session}/execute/sync`, { script: `return (${fn})()`, args: [] });
        if (value) return value;
        if (Date.now() > end) throw new Error('timed out waiting in the WebKitGTK page');
        await pause(50);
      }
    },
    close: async () => {
      await call('DELETE', `/session/${session}`).catch(() => {});
      driver.kill();
    },
  };
}
