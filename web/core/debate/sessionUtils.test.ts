import { normalizeError } from '@core/service/errors';
import { describeRestoreError, generateSessionId, isSessionDirty, safeLogger } from './sessionUtils';

const turns = (...ids: (string | undefined)[]) => ids.map((turn_id) => ({ turn_id }));

describe('isSessionDirty', () => {
  it.each([
    ['no snapshot, no turns', turns(), 0, null, false],
    ['no snapshot, turns', turns('a'), 1, undefined, true],
    ['count differs', turns('a', 'b', 'c', 'd'), 4, { turnCount: 3, turns: turns('a', 'b', 'c') }, true],
    ['same ids, same order', turns('a', 'b'), 2, { turnCount: 2, turns: turns('a', 'b') }, false],
    ['same ids, other order', turns('a', 'b'), 2, { turnCount: 2, turns: turns('b', 'a') }, true],
    ['snapshot without turns, equal count', turns('a', 'b'), 2, { turnCount: 2, turns: [] }, false],
    ['missing ids compare as empty', turns(undefined, 'b'), 2, { turnCount: 2, turns: turns('', 'b') }, false],
    ['analysis added on screen', turns('a', 'b', 's1'), 2, { turnCount: 2, turns: turns('a', 'b') }, true],
  ])('%s', (_label, onScreen, count, snapshot, dirty) => {
    expect(isSessionDirty(onScreen, count, snapshot)).toBe(dirty);
  });
});

describe('describeRestoreError', () => {
  const translate = (key: string, params?: Record<string, unknown>) =>
    params ? `${key} ${JSON.stringify(params)}` : key;

  it('keeps the incomplete-snapshot text for that failure only', async () => {
    await expect(describeRestoreError(new Error('SESSION_RESTORE_FAILED'), translate)).resolves.toBe(
      'errors:sessionRestoreFailed',
    );
    await expect(describeRestoreError('SESSION_RESTORE_FAILED', translate)).resolves.toBe(
      'errors:sessionRestoreFailed',
    );
  });

  it('names what failed', async () => {
    const http = normalizeError(new Error('Session inconnue'), 'orchestration', 422);
    await expect(describeRestoreError(http, translate)).resolves.toBe(
      'errors:sessionRestoreFailedReason {"reason":"errors:http {\\"context\\":\\"orchestration\\",\\"message\\":\\"Session inconnue\\",\\"status\\":422}"}',
    );
    const abort = Object.assign(new Error('aborted'), { name: 'AbortError' });
    await expect(describeRestoreError(abort, translate)).resolves.toBe(
      'errors:sessionRestoreFailedReason {"reason":"errors:sessionRestoreTimedOut"}',
    );
    await expect(describeRestoreError(new Error('disk full'), translate)).resolves.toBe(
      'errors:sessionRestoreFailedReason {"reason":"disk full"}',
    );
  });

  it('falls back to the general text when nothing can be said', async () => {
    await expect(describeRestoreError(undefined, translate)).resolves.toBe('errors:sessionRestoreFailed');
  });
});

describe('safeLogger', () => {
  it('writes after the call returns, with the arguments unchanged', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const payload = { a: 1 };
    safeLogger.warn('[Tag] text', payload);
    expect(warn).not.toHaveBeenCalled();
    await new Promise((r) => setTimeout(r, 50));
    expect(warn).toHaveBeenCalledWith('[Tag] text', payload);
    warn.mockRestore();
  });
});

describe('generateSessionId', () => {
  it('uses the platform generator when there is one', () => {
    expect(generateSessionId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('without it, keeps the version and variant digits', () => {
    const original = globalThis.crypto.randomUUID;
    Object.defineProperty(globalThis.crypto, 'randomUUID', { value: undefined, configurable: true });
    try {
      for (let i = 0; i < 200; i += 1) {
        const id = generateSessionId();
        expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
        expect(id[14]).toBe('4');
        expect('89ab').toContain(id[19]);
      }
    } finally {
      Object.defineProperty(globalThis.crypto, 'randomUUID', { value: original, configurable: true });
    }
  });
});
