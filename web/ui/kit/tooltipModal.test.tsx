import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { CrossDialog } from '@ui/views/cross/CrossDialog';
import { Tooltip } from './Tooltip';

function Screen() {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Tooltip content="Behind" delay={0}>
        <button type="button" onClick={() => setOpen(true)}>
          open
        </button>
      </Tooltip>
      {open && (
        <CrossDialog title="Dialog" closeLabel="Close" onClose={() => setOpen(false)}>
          <Tooltip content="Inside" delay={0}>
            <span>inside</span>
          </Tooltip>
        </CrossDialog>
      )}
    </>
  );
}

const hover = async (element: Element) => {
  fireEvent.pointerEnter(element);
  await act(async () => new Promise((r) => setTimeout(r, 10)));
};

test('a tooltip behind a modal is hidden when it opens and cannot show while it is open', async () => {
  render(<Screen />);
  const opener = screen.getByRole('button', { name: 'open' });
  await hover(opener);
  expect(screen.getByRole('tooltip')).toHaveTextContent('Behind');
  fireEvent.click(opener);
  expect(screen.queryByRole('tooltip')).toBeNull();
  await hover(opener);
  expect(screen.queryByRole('tooltip')).toBeNull();
  // A tooltip inside the modal shows as usual.
  await hover(screen.getByText('inside'));
  expect(screen.getByRole('tooltip')).toHaveTextContent('Inside');
});
