import { sessionReadinessState, type ReadinessInputs } from './readiness';

const remote = { provider: 'openai' as const, enabled: true };
const local = { provider: 'ollama' as const, enabled: true };
const base: ReadinessInputs = {
  backendAvailable: true,
  isStartupComplete: true,
  isSyncingModels: false,
  models: [remote, local],
  apiKeys: { openai: 'sk-x' },
};

describe('sessionReadinessState', () => {
  it.each<[string, Partial<ReadinessInputs>, string]>([
    ['service still being checked, even without models', { backendAvailable: null, models: [] }, 'checkingBackend'],
    ['service down before looking at models', { backendAvailable: false, models: [] }, 'backendDown'],
    ['start-up not complete', { isStartupComplete: false }, 'preparing'],
    ['models syncing', { isSyncingModels: true }, 'syncingModels'],
    ['an enabled model with its key', {}, 'ready'],
    ['no enabled model', { models: [{ ...remote, enabled: false }] }, 'needModels'],
    // an enabled model is not enough: it must be able to run
    ['no key and no local model', { apiKeys: {}, models: [remote] }, 'needModels'],
    ['no key, local server down', { apiKeys: {}, localModelServerAvailable: false }, 'needModels'],
    ['no key, local server answers', { apiKeys: {}, localModelServerAvailable: true }, 'ready'],
    ['no key, local server not asked yet', { apiKeys: {} }, 'preparing'],
    [
      'key of a provider whose models are all off',
      { models: [{ ...remote, enabled: false }, local], localModelServerAvailable: false },
      'needModels',
    ],
    ['empty key text', { apiKeys: { openai: '' }, models: [remote] }, 'needModels'],
  ])('%s -> %s', (_label, change, expected) => {
    expect(sessionReadinessState({ ...base, ...change })).toBe(expected);
  });
});
