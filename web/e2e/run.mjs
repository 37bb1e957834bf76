// Browser end-to-end tests: the built interface served on http://localhost:3000
// by vite preview ("/api" and "/health" proxied to 127.0.0.1:8000), the local
// service started from ../backend, driven in Debian's chromium through
// playwright-core. Tests run one at a time (port 8000 is shared).
//
// Usage: node e2e/run.mjs [substring of test names to run]
//
// Each file e2e/tests/*.test.mjs exports `tests = [{ name, run: async (ctx) => {} }]`.
// A test fails when run() throws. ctx:
//   browser                  the playwright-core Browser (chromium)
//   baseUrl                  "http://localhost:3000"
//   serviceUrl               "http://127.0.0.1:8000"
//   webDir, backendDir       absolute folders
//   newPage(contextOptions?) a page in a fresh browser context (own storage);
//                            options go to browser.newContext (e.g. { locale: 'ja-JP' });
//                            closed after the test
//   startService(env?)       starts the service (no-op when it runs with the same env)
//                            with QUILLASTRO_DATA_DIR set to a fresh temporary folder
//                            and `env` added (e.g. QUILLASTRO_PROVIDER_BASE_URL_OPENAI);
//                            resolves once GET /health answers 2xx
//   stopService()            stops the service and waits until port 8000 is free
//   restartService(env?)     stopService() then startService(env)
//   startProcess(command, args, { cwd, env, waitForUrl, timeoutMs }?)
//                            starts an extra process in its own process group
//                            (cwd defaults to backendDir, env is added to the
//                            environment); waits for waitForUrl to answer when given;
//                            resolves with { pid, stop(), output() }; stopped after the test
//   freePort()               a free TCP port on 127.0.0.1
//   waitFor(predicate, { timeoutMs, intervalMs, message }?)
//                            polls an async predicate until it is truthy
//   assert(condition, message)
// After each test its pages and extra processes are closed and the service is
// brought back to its default state (running, default environment).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const backendDir = resolve(webDir, '..', 'backend');
const BASE_URL = 'http://localhost:3000';
const SERVICE_URL = 'http://127.0.0.1:8000';
const CHROMIUM = process.env.QUILLASTRO_CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function answers(url) {
  try {
    const response = await fetch(url, { signal: AbortSignal.timeout(2000) });
    return response.ok;
  } catch {
    return false;
  }
}

async function waitFor(predicate, { timeoutMs = 10_000, intervalMs = 100, message = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${message}`);
    await sleep(intervalMs);
  }
}

function assert(condition, message) {
  if (!condition) throw new Error(`assertion failed: ${message}`);
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

function portFree(port) {
  return new Promise((resolveFree) => {
    const server = createServer();
    server.once('error', () => resolveFree(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolveFree(true)));
  });
}

/** Starts a process in its own group so that stopping it ends its children too. */
function spawnGroup(command, args, { cwd, env }) {
  const child = spawn(command, args, { cwd, env: { ...process.env, ...env }, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const keep = (chunk) => {
    output = (output + chunk).slice(-20_000);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  const exited = new Promise((r) => child.once('exit', r));
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    const done = await Promise.race([exited.then(() => true), sleep(5000).then(() => false)]);
    if (!done) {
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
      await exited;
    }
  };
  return { child, pid: child.pid, stop, output: () => output, exited };
}

// ---- the local service -------------------------------------------------

let service = null; // { handle, envKey, dataDir }

async function startService(env = {}) {
  const envKey = JSON.stringify(Object.entries(env).sort());
  if (service && service.envKey === envKey && service.handle.child.exitCode === null) return;
  if (service) await stopService();
  await waitFor(() => portFree(8000), { timeoutMs: 10_000, message: 'port 8000 to be free' });
  const dataDir = mkdtempSync(join(tmpdir(), 'quillastro-e2e-data-'));
  const python = join(backendDir, 'venv', 'bin', 'python');
  const handle = spawnGroup(python, ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', '8000'], {
    cwd: backendDir,
    env: { QUILLASTRO_DATA_DIR: dataDir, ...env },
  });
  service = { handle, envKey, dataDir };
  try {
    await waitFor(async () => {
      if (handle.child.exitCode !== null) throw new Error(`service exited with ${handle.child.exitCode}:\n${handle.output()}`);
      return answers(`${SERVICE_URL}/health`);
    }, { timeoutMs: 30_000, intervalMs: 200, message: 'the service to answer /health' });
  } catch (error) {
    await stopService();
    throw error;
  }
}

async function stopService() {
  if (!service) return;
  const { handle, dataDir } = service;
  service = null;
  await handle.stop();
  rmSync(dataDir, { recursive: true, force: true });
  await waitFor(() => portFree(8000), { timeoutMs: 10_000, message: 'port 8000 to be released' });
}

// ---- the built interface ---------------------------------------------------

async function ensureBuilt() {
  if (existsSync(join(webDir, 'dist', 'index.html'))) return;
  const build = spawnGroup(join(webDir, 'node_modules', '.bin', 'vite'), ['build'], { cwd: webDir, env: {} });
  const code = await build.exited;
  if (code !== 0) throw new Error(`vite build failed:\n${build.output()}`);
}

async function startPreview() {
  const preview = spawnGroup(join(webDir, 'node_modules', '.bin', 'vite'), ['preview', '--port', '3000', '--strictPort', '--host', 'localhost'], {
    cwd: webDir,
    env: {},
  });
  await waitFor(async () => {
    if (preview.child.exitCode !== null) throw new Error(`vite preview exited:\n${preview.output()}`);
    return answers(BASE_URL);
  }, { timeoutMs: 30_000, intervalMs: 200, message: 'vite preview on port 3000' });
  return preview;
}

// ---- the run ------------------------------------------------------------------

async function loadTests(filter) {
  const folder = join(webDir, 'e2e', 'tests');
  const files = readdirSync(folder).filter((f) => f.endsWith('.test.mjs')).sort();
  const all = [];
  for (const file of files) {
    const mod = await import(pathToFileURL(join(folder, file)).href);
    for (const test of mod.tests ?? []) all.push({ ...test, file });
  }
  return filter ? all.filter((t) => t.name.includes(filter)) : all;
}

async function main() {
  const filter = process.argv[2];
  const tests = await loadTests(filter);
  let passed = 0;
  let failed = 0;
  let preview;
  let browser;
  try {
    await ensureBuilt();
    preview = await startPreview();
    await startService();
    browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_ARGS });
    for (const test of tests) {
      const contexts = [];
      const extras = [];
      const ctx = {
        browser,
        baseUrl: BASE_URL,
        serviceUrl: SERVICE_URL,
        webDir,
        backendDir,
        newPage: async (options = {}) => {
          const context = await browser.newContext(options);
          contexts.push(context);
          return context.newPage();
        },
        startService,
        stopService,
        restartService: async (env = {}) => {
          await stopService();
          await startService(env);
        },
        startProcess: async (command, args = [], { cwd = backendDir, env = {}, waitForUrl, timeoutMs = 30_000 } = {}) => {
          const handle = spawnGroup(command, args, { cwd, env });
          extras.push(handle);
          if (waitForUrl) {
            await waitFor(async () => {
              if (handle.child.exitCode !== null) throw new Error(`${command} exited with ${handle.child.exitCode}:\n${handle.output()}`);
              return answers(waitForUrl);
            }, { timeoutMs, intervalMs: 200, message: waitForUrl });
          }
          return { pid: handle.pid, stop: handle.stop, output: handle.output };
        },
        freePort,
        waitFor,
        assert,
      };
      const started = Date.now();
      try {
        await test.run(ctx);
        passed++;
        console.log(`  ✓ ${test.name} (${Date.now() - started} ms)`);
      } catch (error) {
        failed++;
        console.log(`  ✗ ${test.name} [${test.file}]\n    ${String(error?.stack ?? error).split('\n').join('\n    ')}`);
      } finally {
        for (const context of contexts) await context.close().catch(() => {});
        for (const handle of extras) await handle.stop().catch(() => {});
        await startService().catch((error) => console.log(`  ! could not restore the service: ${error.message}`));
      }
    }
  } catch (error) {
    failed++;
    console.log(`  ✗ harness: ${error?.stack ?? error}`);
  } finally {
    await browser?.close().catch(() => {});
    await stopService().catch(() => {});
    await preview?.stop().catch(() => {});
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

await main();
