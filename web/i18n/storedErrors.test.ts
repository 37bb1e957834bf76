import { normalizeError, normalizedErrorToText, orchestrationErrorCodes, type TranslateFn } from '@core/service/errors';
import serviceTexts from './resources/service';
import { describeStoredError, translateStoredErrorMessage } from './storedErrors';

const fakeT: TranslateFn = (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key);

describe('translateStoredErrorMessage', () => {
  const fr = serviceTexts['fr-FR'].errors;
  it.each([
    ['', ''],
    ['ORCHESTRATOR_NO_RESULT', 'errors:orchestratorNoResult'],
    ['UNKNOWN_ORCHESTRATION', 'errors:unknownOrchestration'],
    ['NO_STRATEGY_SELECTED', 'errors:noStrategySelected'],
    ['EMPTY_PROMPT_FOR_STRATEGY', 'errors:emptyPromptForStrategy'],
    ['SESSION_RESTORE_FAILED', 'errors:sessionRestoreFailed'],
    ['LOCAL_STORAGE_QUOTA_EXCEEDED', 'errors:localStorageQuotaExceeded'],
    [fr.orchestratorNoResult, 'errors:orchestratorNoResult'],
    [fr.localStorageQuotaExceeded, 'errors:localStorageQuotaExceeded'],
    [` ${fr.sessionRestoreFailed}\n`, 'errors:sessionRestoreFailed'],
    ['Model X could not respond.', 'Model X could not respond.'],
    ['orchestrator_no_result', 'orchestrator_no_result'],
    [
      '{"code":"errors.http","params":{"status":500},"context":"orchestration","rawMessage":"x"}',
      '{"code":"errors.http","params":{"status":500},"context":"orchestration","rawMessage":"x"}',
    ],
  ])('%j -> %j', (text, expected) => {
    expect(translateStoredErrorMessage(text, fakeT)).toBe(expected);
  });

  it('passes the parameters to the translation and treats nothing as empty', () => {
    expect(translateStoredErrorMessage('ORCHESTRATOR_NO_RESULT', fakeT, { n: 1 })).toBe(
      'errors:orchestratorNoResult {"n":1}',
    );
    expect(translateStoredErrorMessage(null, fakeT)).toBe('');
    expect(translateStoredErrorMessage(undefined, fakeT)).toBe('');
  });

  it('finds an en-US text for every key it translates to, in every language', () => {
    for (const [language, bundle] of Object.entries(serviceTexts)) {
      for (const code of Object.keys(orchestrationErrorCodes)) {
        const key = translateStoredErrorMessage(code, (k) => k).slice('errors:'.length);
        expect((bundle.errors as Record<string, string>)[key], `${language} ${key}`).toBeTruthy();
      }
    }
  });
});

describe('describeStoredError', () => {
  it('renders a normalised error text through its errors template', () => {
    const text = normalizedErrorToText(normalizeError(new Error('Session inconnue'), 'orchestration', 404));
    expect(describeStoredError(text, fakeT)).toBe(
      'errors:http {"context":"orchestration","message":"Session inconnue","status":404}',
    );
  });

  it('falls back to translateStoredErrorMessage for other texts', () => {
    expect(describeStoredError('ORCHESTRATOR_NO_RESULT', fakeT)).toBe('errors:orchestratorNoResult');
    expect(describeStoredError('{not json', fakeT)).toBe('{not json');
    expect(describeStoredError('{"code":"x"}', fakeT)).toBe('{"code":"x"}');
  });
});
