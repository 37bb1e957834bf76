import { defineConfig } from '@playwright/test';

// Browser tests: the built interface served by vite preview on port 3000
// ("/api" and "/health" proxied to 127.0.0.1:8000), Debian's chromium, and
// the local service started per test. One worker: port 8000 is shared.
export default defineConfig({
  testDir: './e2e',
  testMatch: '**/*.test.ts',
  workers: 1,
  fullyParallel: false,
  retries: 0,
  timeout: 120_000,
  forbidOnly: !!process.env.CI,
  reporter: 'list',
  outputDir: 'test-results',
  use: {
    browserName: 'chromium',
    baseURL: 'http://localhost:3000',
    launchOptions: {
      executablePath: process.env.QUILLASTRO_CHROMIUM || '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--no-first-run',
      ],
    },
    trace: 'retain-on-failure',
  },
  webServer: {
    // Builds only when no build is there, as a fresh checkout has none.
    command:
      '[ -f dist/index.html ] || npx vite build && exec npx vite preview --port 3000 --strictPort --host localhost',
    url: 'http://localhost:3000',
    reuseExistingServer: false,
    timeout: 120_000,
  },
});
