import type { HTMLAttributes } from 'react';
import { mergeClassNames } from './mergeClassNames';

export function ScrollArea({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={mergeClassNames('min-h-0 overflow-auto overscroll-contain', className)} {...props} />;
}
