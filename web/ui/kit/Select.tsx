import { useEffect, useId, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { afterFirstPaint } from '@core/frame/firstPaint';
import { deferredModule } from '@state/frame/deferredStores';
import { Icon } from './icons';
import { mergeClassNames } from './mergeClassNames';

export interface SelectOption {
  value: string;
  label: ReactNode;
  /** Shown bold as a group title; cannot be chosen. */
  isGroupHeader?: boolean;
  /** A dividing line; cannot be chosen. */
  isSeparator?: boolean;
}

export interface SelectProps {
  options: readonly SelectOption[];
  value?: string;
  onValueChange?: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
  size?: 'sm' | 'default';
  className?: string;
  triggerClassName?: string;
  optionClassName?: string;
  groupHeaderClassName?: string;
  chevronClassName?: string;
  activeOptionBackground?: string;
  triggerStyle?: CSSProperties;
  dropdownStyle?: CSSProperties;
  dropdownMinWidth?: string | number;
  getOptionTooltip?: (option: SelectOption) => ReactNode | undefined;
  /**
   * The list is drawn over the page rather than inside the select's box: whole and
   * scrollable also where that box sits in a scrolled or clipped area (a dialog).
   */
  floating?: boolean;
  'aria-label'?: string;
  id?: string;
}

// The open list's code, fetched once; a failed fetch may be tried again.
const selectList = deferredModule(() => import('./SelectList'));
type SelectListModule = typeof import('./SelectList');

// In by the time a list is opened, without weighing on the first paint.
afterFirstPaint()
  .then(selectList.load)
  .catch((error: unknown) => console.error('[Select] The list could not be loaded:', error));

/** The list's code once it is in; an open list whose code is still coming shows once it is. */
function useSelectList(open: boolean): SelectListModule | null {
  const [loaded, setLoaded] = useState(selectList.loaded);
  useEffect(() => {
    if (!open || loaded) return;
    let live = true;
    selectList.load().then(
      (module) => live && setLoaded(() => module),
      (error: unknown) => console.error('[Select] The list could not be loaded:', error),
    );
    return () => {
      live = false;
    };
  }, [open, loaded]);
  return loaded ?? selectList.loaded();
}

export function isChoosableOption(option: SelectOption): boolean {
  return !option.isGroupHeader && !option.isSeparator;
}

export function Select({
  options,
  value,
  onValueChange,
  placeholder = 'Select...',
  disabled,
  size = 'default',
  className,
  triggerClassName,
  optionClassName,
  groupHeaderClassName,
  chevronClassName,
  activeOptionBackground = '#f0eef1',
  triggerStyle,
  dropdownStyle,
  dropdownMinWidth,
  getOptionTooltip,
  floating = false,
  'aria-label': ariaLabel,
  id,
}: SelectProps) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const listId = useId();
  const selected = options.find((o) => o.value === value && isChoosableOption(o));

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!rootRef.current?.contains(target) && !listRef.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', onPointerDown);
    return () => document.removeEventListener('pointerdown', onPointerDown);
  }, [open]);

  const list = useSelectList(open);

  // A list that becomes disabled closes in the same render.
  if (disabled && open) setOpen(false);

  const choose = (option: SelectOption) => {
    if (!isChoosableOption(option)) return;
    setOpen(false);
    if (option.value !== value) onValueChange?.(option.value);
  };

  return (
    <div
      ref={rootRef}
      className={mergeClassNames('relative min-w-0', className)}
      onKeyDown={(e) => e.key === 'Escape' && setOpen(false)}
    >
      <button
        ref={triggerRef}
        id={id}
        type="button"
        role="combobox"
        aria-label={ariaLabel}
        aria-expanded={open}
        aria-controls={listId}
        aria-haspopup="listbox"
        disabled={disabled}
        style={triggerStyle}
        onClick={() => setOpen((o) => !o)}
        className={mergeClassNames(
          'flex w-full items-center justify-between gap-2 rounded-md border border-border bg-white text-left text-foreground cursor-pointer',
          'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-[#291934]/40 disabled:cursor-not-allowed disabled:opacity-50',
          size === 'sm' ? 'min-h-8 px-2 py-1 text-xs' : 'min-h-9 px-3 py-1.5 text-sm',
          triggerClassName,
        )}
      >
        {/* What is chosen (a model's name) wraps in a narrow select rather than being cut. */}
        <span className={mergeClassNames('min-w-0 [overflow-wrap:anywhere]', !selected && 'text-muted-foreground')}>
          {selected ? selected.label : placeholder}
        </span>
        <Icon role="chevronDown" className={mergeClassNames('h-4 w-4 shrink-0 opacity-60', chevronClassName)} />
      </button>
      {open && list && (
        <list.SelectList
          id={listId}
          options={options}
          value={value}
          optionClassName={optionClassName}
          groupHeaderClassName={groupHeaderClassName}
          activeOptionBackground={activeOptionBackground}
          dropdownStyle={dropdownStyle}
          dropdownMinWidth={dropdownMinWidth}
          getOptionTooltip={getOptionTooltip}
          floating={floating}
          rootRef={rootRef}
          triggerRef={triggerRef}
          listRef={listRef}
          onChoose={choose}
        />
      )}
    </div>
  );
}
