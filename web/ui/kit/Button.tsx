import { useLayoutEffect, useRef, type ButtonHTMLAttributes, type FocusEvent } from 'react';
import { mergeClassNames } from './mergeClassNames';

export type ButtonVariant = 'default' | 'outline' | 'ghost' | 'launch';
export type ButtonSize = 'default' | 'sm' | 'lg' | 'icon';

const variantClasses: Record<ButtonVariant, string> = {
  default: 'bg-[#291934] text-[#f8f9f4] hover:bg-[#50475e]',
  outline: 'border border-border bg-white text-foreground hover:bg-muted',
  ghost: 'bg-transparent text-foreground hover:bg-muted',
  launch:
    'border-2 border-[#50475e] bg-[#50475e] text-[#f8f9f4] hover:bg-[#291934] hover:border-[#291934] font-strategy-title',
};

const sizeClasses: Record<ButtonSize, string> = {
  default: 'h-9 px-4 py-2 text-sm',
  sm: 'h-8 px-3 text-xs',
  lg: 'h-11 px-6 text-base',
  icon: 'h-9 w-9 p-0',
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

/**
 * A button disabled while it has the focus (the action it started runs) takes
 * the focus back once enabled again, unless another control took it meanwhile:
 * the keyboard stays where it was used.
 */
function useFocusThroughDisable(disabled: boolean | undefined) {
  const own = useRef<HTMLButtonElement | null>(null);
  const held = useRef(false);
  useLayoutEffect(() => {
    const element = own.current;
    if (!element) return;
    if (!disabled) {
      const now = document.activeElement;
      if (held.current && (!now || now === document.body)) element.focus({ preventScroll: true });
      held.current = false;
      return;
    }
    if (document.activeElement === element) held.current = true;
    const onFocusIn = (event: Event) => {
      if (event.target !== element) held.current = false;
    };
    document.addEventListener('focusin', onFocusIn);
    return () => document.removeEventListener('focusin', onFocusIn);
  }, [disabled]);
  // The engine drops the focus of a control as it is disabled.
  const keepOnBlur = (event: FocusEvent<HTMLButtonElement>) => {
    if (event.currentTarget.disabled) held.current = true;
  };
  return { own, keepOnBlur };
}

export function Button({
  variant = 'default',
  size = 'default',
  className,
  type = 'button',
  onBlur,
  ...props
}: ButtonProps) {
  const { own, keepOnBlur } = useFocusThroughDisable(props.disabled);
  return (
    <button
      ref={own}
      onBlur={(event) => {
        keepOnBlur(event);
        onBlur?.(event);
      }}
      type={type}
      className={mergeClassNames(
        'inline-flex items-center justify-center gap-2 rounded-md font-medium whitespace-nowrap transition-colors',
        'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-[#291934]/40',
        'disabled:pointer-events-none disabled:opacity-50 cursor-pointer',
        variantClasses[variant],
        sizeClasses[size],
        className,
      )}
      {...props}
    />
  );
}
