import type { InputHTMLAttributes, TextareaHTMLAttributes } from 'react';
import { mergeClassNames } from './mergeClassNames';

const fieldClasses =
  'w-full rounded-md border border-border bg-white px-3 text-sm text-foreground placeholder:text-muted-foreground ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-[#291934]/40 disabled:cursor-not-allowed disabled:opacity-50';

export function Input({ className, type = 'text', ...props }: InputHTMLAttributes<HTMLInputElement>) {
  return <input type={type} className={mergeClassNames(fieldClasses, 'h-9 py-1', className)} {...props} />;
}

export function Textarea({ className, ...props }: TextareaHTMLAttributes<HTMLTextAreaElement>) {
  return <textarea className={mergeClassNames(fieldClasses, 'min-h-[60px] py-2', className)} {...props} />;
}
