import { readdirSync } from 'node:fs';
import { dirname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport, type Plugin, type ViteDevServer } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import type { ResourceBundle, TranslationTree } from './i18n/languages';

const webDir = dirname(fileURLToPath(import.meta.url));
const TEXTS_ID = 'virtual:interface-texts';
// The localisation library's key of the chosen language (i18n/languages.ts).
const LANGUAGE_STORAGE_KEY = 'i18nextLng';

type LanguageTexts = Record<string, Record<string, TranslationTree>>;
interface InterfaceTexts {
  texts: LanguageTexts;
  /** The interface language of each primary language subtag ("en", "nb"). */
  primaries: Record<string, string>;
  /** Shipped in the first script: the default language. */
  bundled: string[];
  /** Loaded on demand. */
  others: string[];
  /** Every file read, to watch. */
  files: string[];
}

function runModule<T>(path: string) {
  return runnerImport<T>(path, {
    configFile: false,
    root: webDir,
    logLevel: 'error',
    resolve: { tsconfigPaths: true },
  });
}

/**
 * Every area's bundle file in `folder` (all languages in one file), run once and
 * deep-merged in file-name order, with the languages and the files read.
 */
export async function readInterfaceTexts(folder: string): Promise<InterfaceTexts> {
  const languagesPath = join(webDir, 'i18n', 'languages.ts');
  const { module: languages } = await runModule<typeof import('./i18n/languages')>(languagesPath);
  // The fallback is needed only for a key the shown language lacks, so it loads after the first render.
  const bundled = [languages.DEFAULT_LANGUAGE];
  const letters = 'abcdefghijklmnopqrstuvwxyz';
  const primaries: Record<string, string> = {};
  for (const a of letters)
    for (const b of letters) {
      const match = languages.matchInterfaceLanguage(a + b);
      if (match) primaries[a + b] = match;
    }
  const others = languages.SUPPORTED_LANGUAGES.filter((language) => !bundled.includes(language));
  const names = readdirSync(folder)
    .filter((name) => /\.tsx?$/.test(name) && !/\.(test|d)\.tsx?$/.test(name))
    .sort();
  const files = [languagesPath];
  const bundles: ResourceBundle[] = [];
  for (const name of names) {
    const path = join(folder, name);
    const { module, dependencies } = await runModule<{ default: ResourceBundle }>(path);
    bundles.push(module.default);
    files.push(path, ...dependencies.map((file) => resolve(webDir, file)));
  }
  return { texts: languages.mergeResourceBundles(bundles), primaries, bundled, others, files };
}

/**
 * A script for the head of the page: it picks the starting language as
 * `resolveInterfaceLanguage` does (the stored choice, else the first browser
 * language the interface has) and, when that language's texts load on demand,
 * has their chunk fetched beside the first script rather than once it has run,
 * as a module script of the page: the page's load waits until it has run, so WebKit
 * does not paint the empty page before the first render that waits for those texts.
 */
export function languagePreloadScript(
  { primaries, bundled, others }: Pick<InterfaceTexts, 'primaries' | 'bundled' | 'others'>,
  chunks: Record<string, string>,
  storageKey: string,
): string {
  const supported = [...bundled, ...others];
  return `(function () {
  var supported = ${JSON.stringify(supported)}, primaries = ${JSON.stringify(primaries)}, chunks = ${JSON.stringify(chunks)};
  var language = null, stored = null;
  try { stored = localStorage.getItem(${JSON.stringify(storageKey)}); } catch (e) {}
  if (supported.indexOf(stored) >= 0) language = stored;
  var tags = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language]) || [];
  for (var i = 0; i < tags.length && !language; i++) {
    if (!tags[i]) continue;
    var tag = String(tags[i]).toLowerCase();
    for (var j = 0; j < supported.length; j++) if (supported[j].toLowerCase() === tag) language = supported[j];
    language = language || primaries[tag.split(/[-_]/)[0]] || null;
  }
  var chunk = chunks[language || ${JSON.stringify(bundled[0])}];
  if (!chunk) return;
  var script = document.createElement('script');
  script.type = 'module';
  script.src = chunk;
  document.head.appendChild(script);
})();`;
}

// A large literal costs the page more to parse and run than the same text read by JSON.parse.
const jsonValue = (value: unknown) => `JSON.parse(${JSON.stringify(JSON.stringify(value))})`;

/** The code of the texts entry: the bundled languages inline, one loader per other language. */
export function textsEntryCode({ texts, bundled, others }: InterfaceTexts): string {
  const inline = Object.fromEntries(bundled.map((language) => [language, texts[language] ?? {}]));
  const loaders = others.map(
    (language) => `  ${JSON.stringify(language)}: () => import(${JSON.stringify(`${TEXTS_ID}/${language}`)}),`,
  );
  return `export const bundled = ${jsonValue(inline)};\nexport const loaders = {\n${loaders.join('\n')}\n};\n`;
}

/**
 * The interface texts without their authoring form: each bundle file keeps all
 * languages of its area, but the page gets them one language per chunk, so the
 * first script carries only the default language.
 */
function interfaceTexts(): Plugin {
  const folder = join(webDir, 'i18n', 'resources');
  let reading: Promise<InterfaceTexts> | null = null;
  const read = () =>
    (reading ??= readInterfaceTexts(folder).catch((error: unknown) => {
      // A bundle file that fails is read again on the next request, once mended.
      reading = null;
      throw error;
    }));
  const resolvedId = (id: string) => `\0${id}`;

  // A bundle file, or a file one of them read, changed: read them again and reload the page.
  const refresh = (server: ViteDevServer, file: string) => {
    const current = reading;
    if (!current) return;
    const path = resolve(file);
    void current.then(({ bundled, others, files }) => {
      if (reading !== current || (!path.startsWith(folder + sep) && !files.includes(path))) return;
      reading = null;
      for (const id of [TEXTS_ID, ...[...bundled, ...others].map((language) => `${TEXTS_ID}/${language}`)]) {
        const module = server.moduleGraph.getModuleById(resolvedId(id));
        if (module) server.moduleGraph.invalidateModule(module);
      }
      server.ws.send({ type: 'full-reload' });
    });
  };

  return {
    name: 'quillastro-interface-texts',
    resolveId(id) {
      if (id === TEXTS_ID || id.startsWith(`${TEXTS_ID}/`)) return resolvedId(id);
      return null;
    },
    async load(id) {
      if (!id.startsWith(`\0${TEXTS_ID}`)) return null;
      const found = await read();
      for (const file of found.files) this.addWatchFile(file);
      if (id === resolvedId(TEXTS_ID)) return textsEntryCode(found);
      const language = id.slice(resolvedId(`${TEXTS_ID}/`).length);
      if (!found.others.includes(language)) this.error(`"${language}" is not an interface language loaded on demand`);
      return `export default ${jsonValue(found.texts[language] ?? {})};\n`;
    },
    configureServer(server) {
      for (const event of ['add', 'change', 'unlink'] as const)
        server.watcher.on(event, (file) => refresh(server, file));
    },
    // A language loaded on demand holds the first render: its chunk is fetched and run from the start.
    transformIndexHtml: {
      order: 'post',
      async handler(html, ctx) {
        if (!ctx.bundle) return html;
        const chunks: Record<string, string> = {};
        for (const output of Object.values(ctx.bundle))
          if (output.type === 'chunk' && output.facadeModuleId?.startsWith(resolvedId(`${TEXTS_ID}/`)))
            chunks[output.facadeModuleId.slice(resolvedId(`${TEXTS_ID}/`).length)] = `/${output.fileName}`;
        const script = languagePreloadScript(await read(), chunks, LANGUAGE_STORAGE_KEY);
        // After the first script's tag, before the style sheet (which a script waits for): the script's
        // fetch is under way while this reads the stored choice.
        const tag = `<script>${script}</script>\n    `;
        const sheet = html.indexOf('<link rel="stylesheet"');
        return sheet >= 0 ? html.slice(0, sheet) + tag + html.slice(sheet) : html.replace('</head>', `${tag}</head>`);
      },
    },
  };
}

// The development server stands in for the shell origin; "/api" and "/health"
// go to the local service so that the page and the service share an origin.
export default defineConfig({
  plugins: [react(), tailwindcss(), interfaceTexts()],
  // The layer aliases (@core, @state, @ui, @i18n) come from tsconfig.json's paths.
  resolve: { tsconfigPaths: true },
  server: {
    port: 3000,
    strictPort: true,
    proxy: {
      '/api': 'http://127.0.0.1:8000',
      '/health': 'http://127.0.0.1:8000',
    },
  },
  preview: {
    port: 3000,
    strictPort: true,
    proxy: {
      '/api': 'http://127.0.0.1:8000',
      '/health': 'http://127.0.0.1:8000',
    },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    // WebKitGTK and Chromium both know modulepreload; the polyfill would only weigh on the first script.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    // Several builds and test runs share the machine: a test waits on a loaded processor, not on a fault.
    testTimeout: 20_000,
    setupFiles: ['./test/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
  },
});
