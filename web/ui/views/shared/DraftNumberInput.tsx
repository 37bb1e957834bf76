// A number field that stores every change but keeps what is typed on screen
// while it has the focus: "0.4" can be typed even though "0" alone stores nothing.
import { useState, type InputHTMLAttributes } from 'react';

export interface DraftNumberInputProps extends Omit<
  InputHTMLAttributes<HTMLInputElement>,
  'type' | 'value' | 'onChange'
> {
  value: number;
  onValueChange: (raw: string) => void;
}

export function DraftNumberInput({ value, onValueChange, onBlur, ...rest }: DraftNumberInputProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      {...rest}
      type="number"
      value={draft ?? String(value)}
      onChange={(event) => {
        setDraft(event.target.value);
        onValueChange(event.target.value);
      }}
      onBlur={(event) => {
        setDraft(null);
        onBlur?.(event);
      }}
    />
  );
}
