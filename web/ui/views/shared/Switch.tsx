import { forwardRef, type ButtonHTMLAttributes } from 'react';
import { mergeClassNames } from '@ui/kit';

export interface SwitchProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'onClick' | 'role'> {
  checked?: boolean;
  onCheckedChange?: (checked: boolean) => void;
  disabled?: boolean;
}

export const Switch = forwardRef<HTMLButtonElement, SwitchProps>(function Switch(
  { checked = false, onCheckedChange, disabled = false, className, type = 'button', ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      role="switch"
      aria-checked={checked}
      disabled={disabled}
      onClick={() => {
        if (!disabled) onCheckedChange?.(!checked);
      }}
      className={mergeClassNames(
        'relative inline-flex h-6 w-11 shrink-0 items-center rounded-full transition-colors',
        'focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-black',
        checked ? 'bg-[#51465e]' : 'bg-[#c9c2cc]',
        disabled ? 'cursor-not-allowed opacity-50' : 'cursor-pointer',
        className,
      )}
      {...rest}
    >
      <span
        aria-hidden="true"
        className={mergeClassNames(
          'absolute h-4 w-4 rounded-full bg-white transition-[left]',
          checked ? 'left-6' : 'left-1',
        )}
      />
    </button>
  );
});
Switch.displayName = 'Switch';

export default Switch;
