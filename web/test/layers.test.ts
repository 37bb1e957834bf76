// The interface's layers are used in one direction: core <- i18n <- state <- ui.
// Core holds logic only: no React and no store library.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, posix, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');

type Layer = 'core' | 'i18n' | 'state' | 'ui';
const LAYERS: readonly Layer[] = ['core', 'i18n', 'state', 'ui'];
const MAY_USE: Record<Layer, readonly Layer[]> = {
  core: ['core'],
  i18n: ['core', 'i18n'],
  state: ['core', 'i18n', 'state'],
  ui: ['core', 'i18n', 'state', 'ui'],
};
const NOT_IN_CORE = /^(react|react-dom|react-i18next|lucide-react|zustand)(\/|$)/;
// Source files that sit outside the layers: the entry, the build settings, test and benchmark set-up.
const OUTSIDE_LAYERS = /^(main\.tsx|vite\.config\.ts|playwright\.config\.ts|test\/|bench\/|e2e\/)/;

const IMPORT =
  /\b(?:import|export)\s+(?:type\s+)?(?:[\w*${},\s]+?\s+from\s+)?['"]([^'"]+)['"]|\bimport\s*\(\s*['"]([^'"]+)['"]\s*\)/g;

function importsOf(source: string): string[] {
  const withoutComments = source.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  return [...withoutComments.matchAll(IMPORT)].map((m) => m[1] ?? m[2]);
}

function layerOf(path: string): Layer | null {
  const top = path.split('/')[0];
  return (LAYERS as readonly string[]).includes(top) ? (top as Layer) : null;
}

/** The layer an import lands in, `outside` for another file of the interface, null for a package. */
function targetOf(file: string, specifier: string): Layer | 'outside' | null {
  const alias = /^@(core|state|ui|i18n)(\/|$)/.exec(specifier);
  if (alias) return alias[1] as Layer;
  if (!specifier.startsWith('.')) return null;
  return layerOf(posix.normalize(posix.join(posix.dirname(file), specifier))) ?? 'outside';
}

/** Wrong-way imports of one source file (path relative to web/), each naming the file. */
export function layerViolations(file: string, source: string): string[] {
  const from = layerOf(file);
  if (!from) return [];
  const found: string[] = [];
  for (const specifier of importsOf(source)) {
    const to = targetOf(file, specifier);
    if (to === null) {
      if (from === 'core' && NOT_IN_CORE.test(specifier)) found.push(`${file}: core imports '${specifier}'`);
    } else if (to === 'outside' || !MAY_USE[from].includes(to)) {
      found.push(`${file}: ${from} imports '${specifier}' (${to})`);
    }
  }
  return found;
}

function sourceFiles(dir = webDir): string[] {
  return readdirSync(dir).flatMap((name) => {
    if (name === 'node_modules' || name === 'dist') return [];
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [relative(webDir, path).split('\\').join('/')] : [];
  });
}

describe('layerViolations', () => {
  it.each<[string, string, string, boolean]>([
    ['core importing the interface', 'core/service/http.ts', "import { Button } from '@ui/kit';", true],
    ['core importing a store', 'core/debate/modes.ts', "import type { UiState } from '@state/frame/useUiStore';", true],
    ['core importing the translations', 'core/service/errors.ts', "import texts from '@i18n/resources/service';", true],
    [
      'core importing a store lazily',
      'core/service/sessions.ts',
      "const m = await import('@state/sessions/useSessionStore');",
      true,
    ],
    [
      'core re-exporting from above',
      'core/models/catalogue.ts',
      "export { x } from '../../state/settings/settingsStore';",
      true,
    ],
    ['core importing React', 'core/native.ts', "import { useEffect } from 'react';", true],
    [
      'core importing the store library',
      'core/sessions/codec.ts',
      "import type { PersistStorage } from 'zustand/middleware';",
      true,
    ],
    [
      'a store importing the interface by a relative path',
      'state/frame/useUiStore.ts',
      "import { Icon } from '../../ui/kit';",
      true,
    ],
    [
      'the translations importing a store',
      'i18n/resources/models.ts',
      "import { useSettingsStore } from '@state/settings/settingsStore';",
      true,
    ],
    ['a layer importing a file outside the layers', 'ui/frame/App.tsx', "import '../../main';", true],
    [
      'the interface importing every layer',
      'ui/frame/App.tsx',
      "import '@i18n';\nimport { a } from '@core/x';\nimport { b } from '@state/y';\nimport { c } from './z';",
      false,
    ],
    [
      'a store importing core, i18n and React',
      'state/frame/sessionTopBar.ts',
      "import { useEffect } from 'react';\nimport { i18n } from '@i18n';\nimport type { T } from '@core/service/types';",
      false,
    ],
    [
      'the translations importing core ids',
      'i18n/resources/models.ts',
      "import { DEBATE_MODES } from '@core/debate/modes';",
      false,
    ],
    [
      'core importing core and packages',
      'core/service/http.ts',
      "import axios from 'axios';\nimport { getApiBaseUrl } from './address';\nimport type { X } from '@core/sessions/types';",
      false,
    ],
    ['a comment that names an import', 'core/native.ts', "// import { x } from '@ui/kit';", false],
  ])('%s', (_label, file, source, wrong) => {
    const found = layerViolations(file, source);
    expect(found.length > 0).toBe(wrong);
    for (const line of found) expect(line.startsWith(`${file}: `)).toBe(true);
  });
});

test('every source file sits in a layer and imports only its own or lower layers', () => {
  const files = sourceFiles();
  expect(files.filter((file) => !layerOf(file) && !OUTSIDE_LAYERS.test(file))).toEqual([]);
  expect(files.filter((file) => file.startsWith('core/')).length).toBeGreaterThan(10);
  expect(files.flatMap((file) => layerViolations(file, readFileSync(join(webDir, file), 'utf8')))).toEqual([]);
});
