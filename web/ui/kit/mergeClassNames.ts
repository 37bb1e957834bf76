import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/** Joins class names, drops empty ones, and lets a later utility win over a conflicting earlier one. */
export function mergeClassNames(...classNames: ClassValue[]): string {
  return twMerge(clsx(classNames));
}
