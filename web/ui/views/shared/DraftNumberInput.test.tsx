import { fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { decimalOrUnset } from '@core/trilogue/panel';
import { DraftNumberInput } from './DraftNumberInput';

// As a trilogue temperature cell: "0" stores nothing, so the stored value falls back to the table's.
function Cell({ onStored }: { onStored: (value: number | undefined) => void }) {
  const [stored, setStored] = useState<number | undefined>();
  return (
    <DraftNumberInput
      aria-label="cell"
      value={stored ?? 0.7}
      onValueChange={(raw) => {
        const value = decimalOrUnset(raw);
        setStored(value);
        onStored(value);
      }}
    />
  );
}

test('typing 0.4 goes through "0" without the field snapping back to the stored value', () => {
  const stored = vi.fn();
  render(<Cell onStored={stored} />);
  const cell = screen.getByRole('spinbutton', { name: 'cell' });
  fireEvent.focus(cell);
  for (const typed of ['0', '0.4']) {
    fireEvent.change(cell, { target: { value: typed } });
    expect(cell).toHaveValue(Number(typed));
  }
  expect(stored.mock.calls.map((c) => c[0])).toEqual([undefined, 0.4]);
  fireEvent.blur(cell);
  expect(cell).toHaveValue(0.4);
});

test('leaving an emptied cell shows the value that applies again', () => {
  render(<Cell onStored={() => {}} />);
  const cell = screen.getByRole('spinbutton', { name: 'cell' });
  fireEvent.change(cell, { target: { value: '1.2' } });
  fireEvent.change(cell, { target: { value: '' } });
  expect(cell).toHaveValue(null);
  fireEvent.blur(cell);
  expect(cell).toHaveValue(0.7);
});
