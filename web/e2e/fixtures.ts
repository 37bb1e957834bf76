// Fixtures of the browser tests: the local service (started before each test
// with a fresh data folder, stopped after it), pages in fresh browser contexts,
// and extra processes such as the fake provider.
import { test as base, type BrowserContextOptions, type Page, type Request } from '@playwright/test';
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export { expect } from '@playwright/test';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const backendDir = resolve(webDir, '..', 'backend');
const SERVICE_PORT = 8000;
const SERVICE_URL = `http://127.0.0.1:${SERVICE_PORT}`;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function answers(url: string): Promise<boolean> {
  try {
    const response = await fetch(url, { signal: AbortSignal.timeout(2000) });
    return response.ok;
  } catch {
    return false;
  }
}

/** Polls an async predicate until it is truthy. */
async function waitUntil(
  predicate: () => Promise<unknown>,
  { timeoutMs = 10_000, intervalMs = 100, message = 'condition' } = {},
): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await predicate()) return;
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${message}`);
    await sleep(intervalMs);
  }
}

/** A free TCP port on 127.0.0.1. */
export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as AddressInfo;
      server.close(() => resolvePort(port));
    });
  });
}

function portFree(port: number): Promise<boolean> {
  return new Promise((resolveFree) => {
    const server = createServer();
    server.once('error', () => resolveFree(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolveFree(true)));
  });
}

interface Group {
  child: ChildProcess;
  stop: () => Promise<void>;
  output: () => string;
}

/** Starts a process in its own group so that stopping it ends its children too. */
function spawnGroup(command: string, args: string[], cwd: string, env: Record<string, string>): Group {
  const child = spawn(command, args, {
    cwd,
    env: { ...process.env, ...env },
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const keep = (chunk: Buffer) => {
    output = (output + chunk).slice(-20_000);
  };
  child.stdout?.on('data', keep);
  child.stderr?.on('data', keep);
  const exited = new Promise((r) => child.once('exit', r));
  const signal = (name: NodeJS.Signals) => {
    try {
      process.kill(-child.pid!, name);
    } catch {
      // already gone
    }
  };
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    signal('SIGTERM');
    const done = await Promise.race([exited.then(() => true), sleep(5000).then(() => false)]);
    if (!done) {
      signal('SIGKILL');
      await exited;
    }
  };
  return { child, stop, output: () => output };
}

/** Waits until `url` answers, failing early when the process has exited. */
async function waitForAnswer(handle: Group, url: string, what: string, timeoutMs: number) {
  await waitUntil(
    async () => {
      if (handle.child.exitCode !== null) {
        throw new Error(`${what} exited with ${handle.child.exitCode}:\n${handle.output()}`);
      }
      return answers(url);
    },
    { timeoutMs, intervalMs: 200, message: url },
  );
}

export class LocalService {
  private running: { handle: Group; envKey: string; dataDir: string } | null = null;

  /** Starts the service with a fresh data folder and `env` added; a no-op when it runs with the same env. */
  async start(env: Record<string, string> = {}): Promise<void> {
    const envKey = JSON.stringify(Object.entries(env).sort());
    if (this.running && this.running.envKey === envKey && this.running.handle.child.exitCode === null) return;
    await this.stop();
    await waitUntil(() => portFree(SERVICE_PORT), { message: `port ${SERVICE_PORT} to be free` });
    const dataDir = mkdtempSync(join(tmpdir(), 'quillastro-e2e-data-'));
    const python = join(backendDir, 'venv', 'bin', 'python');
    const args = ['-m', 'uvicorn', 'app.main:app', '--host', '127.0.0.1', '--port', String(SERVICE_PORT)];
    // No secret: the browser here is the development one, which has none, so the service runs open.
    const handle = spawnGroup(python, args, backendDir, {
      QUILLASTRO_DATA_DIR: dataDir,
      QUILLASTRO_SERVICE_SECRET: '',
      ...env,
    });
    this.running = { handle, envKey, dataDir };
    try {
      await waitForAnswer(handle, `${SERVICE_URL}/health`, 'the service', 30_000);
    } catch (error) {
      await this.stop();
      throw error;
    }
  }

  /** Stops the service and waits until its port is free. */
  async stop(): Promise<void> {
    if (!this.running) return;
    const { handle, dataDir } = this.running;
    this.running = null;
    await handle.stop();
    rmSync(dataDir, { recursive: true, force: true });
    await waitUntil(() => portFree(SERVICE_PORT), { message: `port ${SERVICE_PORT} to be released` });
  }

  async restart(env: Record<string, string> = {}): Promise<void> {
    await this.stop();
    await this.start(env);
  }
}

export interface ProcessOptions {
  cwd?: string;
  env?: Record<string, string>;
  waitForUrl?: string;
  timeoutMs?: number;
}

export type StartProcess = (
  command: string,
  args?: string[],
  options?: ProcessOptions,
) => Promise<{ output: () => string }>;

export const test = base.extend<{
  service: LocalService;
  newPage: (options?: BrowserContextOptions) => Promise<Page>;
  startProcess: StartProcess;
}>({
  service: [
    async ({}, use) => {
      const service = new LocalService();
      await service.start();
      try {
        await use(service);
      } finally {
        await service.stop();
      }
    },
    { auto: true },
  ],

  newPage: async ({ browser, baseURL }, use) => {
    const contexts: Awaited<ReturnType<typeof browser.newContext>>[] = [];
    await use(async (options = {}) => {
      const context = await browser.newContext({ baseURL, ...options });
      contexts.push(context);
      return context.newPage();
    });
    for (const context of contexts) await context.close().catch(() => {});
  },

  startProcess: async ({}, use) => {
    const started: Group[] = [];
    await use(async (command, args = [], { cwd = backendDir, env = {}, waitForUrl, timeoutMs = 30_000 } = {}) => {
      const handle = spawnGroup(command, args, cwd, env);
      started.push(handle);
      if (waitForUrl) await waitForAnswer(handle, waitForUrl, command, timeoutMs);
      return { output: handle.output };
    });
    for (const handle of started) await handle.stop().catch(() => {});
  },
});

/** A request as the fake provider recorded it. */
export interface FakeProviderRequest {
  model: string;
  prompt: string;
  system: string;
}

/**
 * Starts the fake provider, gives it `script` when there is one, and restarts the
 * service with its OpenAI and Mistral pointed at it.
 */
export async function withFakeProvider(startProcess: StartProcess, service: LocalService, script?: object) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  await startProcess('venv/bin/python', ['-m', 'tests.fake_provider', '--port', String(port)], {
    waitForUrl: `${base}/_fake/requests`,
  });
  const setScript = async (next: object) => {
    const reply = await fetch(`${base}/_fake/script`, {
      method: 'POST',
      body: JSON.stringify(next),
      headers: { 'content-type': 'application/json' },
    });
    if (!reply.ok) throw new Error(`the fake provider refused its script: ${reply.status}`);
  };
  if (script) await setScript(script);
  await service.restart({
    QUILLASTRO_PROVIDER_BASE_URL_OPENAI: `${base}/openai/v1`,
    QUILLASTRO_PROVIDER_BASE_URL_MISTRAL: `${base}/mistral/v1`,
  });
  return {
    requests: async () => (await (await fetch(`${base}/_fake/requests`)).json()) as FakeProviderRequest[],
    /** Replaces the script from the next call on. */
    setScript,
  };
}

const KEY_LABELS = { openai: 'OpenAI', mistral: 'Mistral' } as const;

/** Opens the settings on the keys tab, fills the given keys in their order and closes the settings. */
export async function enterProviderKeys(page: Page, keys: Partial<Record<keyof typeof KEY_LABELS, string>>) {
  await page.getByTestId('settings-toggle').click();
  await page.getByRole('tab', { name: 'API keys' }).click();
  for (const [provider, key] of Object.entries(keys) as [keyof typeof KEY_LABELS, string][]) {
    await page.locator(`[data-provider="${provider}"]`).getByLabel(KEY_LABELS[provider]).fill(key);
  }
  await page.getByTestId('settings-toggle').click();
}

/** Chooses the two models of the cross configuration, in slots A and B. */
export async function chooseCrossModels(page: Page, models: readonly [string, string]) {
  for (const [slot, model] of [
    ['A', models[0]],
    ['B', models[1]],
  ] as const) {
    await page.getByTestId(`cross-slot-${slot}`).getByRole('button').first().click();
    await page.locator(`[role="option"][data-model-id="${model}"]`).click();
  }
}

/** A run request as the page sent it. */
export type SentRunRequest = Record<string, unknown> & { strategy_params: Record<string, unknown> };

/** Collects the bodies of the run requests the page sends from now on. */
export function runRequests(page: Page): SentRunRequest[] {
  const sent: SentRunRequest[] = [];
  page.on('request', (request: Request) => {
    if (request.url().endsWith('/api/orchestrator/run/stream')) sent.push(request.postDataJSON());
  });
  return sent;
}

// A text only each heavy library's built code carries: it finds the chunks that hold the library.
const LIBRARY_MARKERS = {
  charts: 'data-chart-legend',
  markdown: 'lheading',
  word: 'wordprocessingml',
} as const;
export type HeavyLibrary = keyof typeof LIBRARY_MARKERS;

/** Records the heavy libraries whose chunks the page requests from now on; reads them sorted. */
export function heavyLibraryRequests(page: Page): () => HeavyLibrary[] {
  const assets = join(webDir, 'dist', 'assets');
  const holders = new Map<string, HeavyLibrary[]>();
  for (const name of readdirSync(assets).filter((file) => file.endsWith('.js'))) {
    const code = readFileSync(join(assets, name), 'utf8');
    const held = (Object.keys(LIBRARY_MARKERS) as HeavyLibrary[]).filter((lib) => code.includes(LIBRARY_MARKERS[lib]));
    if (held.length > 0) holders.set(`/assets/${name}`, held);
  }
  // Every library is in the build, so that no check passes by missing its chunk.
  const built = new Set([...holders.values()].flat());
  for (const lib of Object.keys(LIBRARY_MARKERS))
    if (!built.has(lib as HeavyLibrary)) throw new Error(`no chunk holds ${lib}`);
  const requested = new Set<HeavyLibrary>();
  page.on('request', (request: Request) => {
    for (const lib of holders.get(new URL(request.url()).pathname) ?? []) requested.add(lib);
  });
  return () => [...requested].sort();
}
