import { render } from '@testing-library/react';
import { useSessionTopBarSlot, useSessionTopBarStore, type SessionTopBarSlot } from './sessionTopBar';

const slotA: SessionTopBarSlot = {
  strategyIconUrl: '/a.svg',
  strategyTitle: 'A',
  strategyDescription: '',
  hasTurns: false,
  hasMetrics: false,
};
const slotB: SessionTopBarSlot = { ...slotA, strategyTitle: 'B' };

function Owner({ slot }: { slot: SessionTopBarSlot | null }) {
  useSessionTopBarSlot(slot);
  return null;
}

test('a later view replaces the slot; the earlier one leaving or clearing does not remove it', () => {
  const a = render(<Owner slot={slotA} />);
  const ownerA = useSessionTopBarStore.getState().ownerId;
  expect(ownerA).toMatch(/^session-top-bar-/);
  const b = render(<Owner slot={slotB} />);
  expect(useSessionTopBarStore.getState().slot?.strategyTitle).toBe('B');
  expect(useSessionTopBarStore.getState().ownerId).not.toBe(ownerA);
  a.rerender(<Owner slot={null} />);
  a.unmount();
  expect(useSessionTopBarStore.getState().slot?.strategyTitle).toBe('B');
  b.rerender(<Owner slot={null} />);
  expect(useSessionTopBarStore.getState().slot).toBeNull();
  b.rerender(<Owner slot={slotB} />);
  b.unmount();
  expect(useSessionTopBarStore.getState()).toEqual({ ownerId: null, slot: null });
});
