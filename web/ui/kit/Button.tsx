import type { ButtonHTMLAttributes } from 'react';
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

export function Button({ variant = 'default', size = 'default', className, type = 'button', ...props }: ButtonProps) {
  return (
    <button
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
