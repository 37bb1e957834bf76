import type { HTMLAttributes } from 'react';
import { mergeClassNames } from './mergeClassNames';

type DivProps = HTMLAttributes<HTMLDivElement>;

export function Card({ className, ...props }: DivProps) {
  return (
    <div
      className={mergeClassNames('rounded-lg border border-border bg-white text-foreground shadow-sm', className)}
      {...props}
    />
  );
}

export function CardHeader({ className, ...props }: DivProps) {
  return <div className={mergeClassNames('flex flex-col gap-1.5 p-4', className)} {...props} />;
}

export function CardTitle({ className, ...props }: HTMLAttributes<HTMLHeadingElement>) {
  return <h3 className={mergeClassNames('font-strategy-title text-base leading-none', className)} {...props} />;
}

export function CardContent({ className, ...props }: DivProps) {
  return <div className={mergeClassNames('p-4 pt-0', className)} {...props} />;
}
