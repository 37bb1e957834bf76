import type { HTMLAttributes } from 'react';
import { mergeClassNames } from './mergeClassNames';

export type BadgeVariant = 'default' | 'outline' | 'secondary' | 'error';

const variantClasses: Record<BadgeVariant, string> = {
  default: 'border-transparent bg-[#291934] text-[#f8f9f4]',
  outline: 'border-border bg-transparent text-foreground',
  secondary: 'border-transparent bg-muted text-muted-foreground',
  error: 'border-transparent bg-red-100 text-red-700',
};

export interface BadgeProps extends HTMLAttributes<HTMLSpanElement> {
  variant?: BadgeVariant;
}

export function Badge({ variant = 'default', className, ...props }: BadgeProps) {
  return (
    <span
      className={mergeClassNames(
        'inline-flex items-center rounded-full border px-2 py-0.5 text-[10px] font-medium leading-tight',
        variantClasses[variant],
        className,
      )}
      {...props}
    />
  );
}
