// Lint rules: the recommended JavaScript, TypeScript and React hooks sets.
import js from '@eslint/js';
import { defineConfig, globalIgnores } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default defineConfig([
  globalIgnores(['dist/', 'test-results/', 'playwright-report/']),
  {
    files: ['**/*.{ts,tsx,js,mjs}'],
    extends: [js.configs.recommended, tseslint.configs.recommended],
    languageOptions: { globals: globals.browser },
    rules: {
      // `_` marks a parameter or binding kept on purpose.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['**/*.{ts,tsx}'],
    // Playwright fixtures call a `use` that is not React's.
    ignores: ['e2e/**', 'playwright.config.ts'],
    extends: [reactHooks.configs.flat.recommended],
  },
  {
    files: ['e2e/**', 'bench/**', '*.config.{ts,js}'],
    languageOptions: { globals: globals.node },
  },
  {
    // A test fixture names what it depends on by destructuring; `{}` is none.
    files: ['e2e/**'],
    rules: { 'no-empty-pattern': 'off' },
  },
]);
