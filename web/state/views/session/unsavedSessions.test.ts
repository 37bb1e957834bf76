import { expect, test, vi } from 'vitest';
import type { SessionSnapshot } from '@core/sessions/types';
import { createUnsavedSessions, guardPageClose, saveHeldSessions } from './unsavedSessions';

const snapshot = (id: string) => ({ id, turns: [] }) as unknown as SessionSnapshot;
const quota = { reason: 'quota', message: 'full' } as const;

test('closing the page asks first while a session is held unsaved, and only then', () => {
  const unsaved = createUnsavedSessions();
  const page = new EventTarget();
  guardPageClose(unsaved, page as unknown as Window);
  const close = () => {
    const event = new Event('beforeunload', { cancelable: true });
    page.dispatchEvent(event);
    return event.defaultPrevented;
  };
  expect(close()).toBe(false);
  unsaved.hold(snapshot('a'), quota);
  expect(close()).toBe(true);
  unsaved.release('a');
  expect(close()).toBe(false);
});

test('one more try stores what storage takes again, and stops at the first refusal', async () => {
  const unsaved = createUnsavedSessions();
  for (const id of ['a', 'b', 'c']) unsaved.hold(snapshot(id), quota);
  const save = vi.fn(async (s: SessionSnapshot) => {
    if (s.id === 'b') throw new Error('still full');
  });
  await saveHeldSessions(unsaved, save);
  expect(save.mock.calls.map(([s]) => s.id)).toEqual(['a', 'b']);
  expect(unsaved.all().map((s) => s.id)).toEqual(['b', 'c']);
  expect(unsaved.failure('b')).toEqual(quota);
});
