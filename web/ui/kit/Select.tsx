import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useFloatingPlacement } from './floatingList';
import { Icon } from './icons';
import { mergeClassNames } from './mergeClassNames';
import { Tooltip } from './Tooltip';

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

/** The open modal that holds the select (its tooltips show only inside it), else the page. */
function floatingHost(root: HTMLElement | null): Element {
  return root?.closest('[aria-modal="true"]') ?? document.body;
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
  const [host, setHost] = useState<Element | null>(null);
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

  // A floating list follows its trigger when the area around it scrolls or the window changes.
  const minWidth =
    typeof dropdownMinWidth === 'number'
      ? dropdownMinWidth
      : /^\d+(\.\d+)?px$/.test(dropdownMinWidth ?? '')
        ? parseFloat(dropdownMinWidth as string)
        : 0;
  const placement = useFloatingPlacement(open && floating, triggerRef, minWidth);
  useLayoutEffect(() => {
    if (open && floating) setHost(floatingHost(rootRef.current));
  }, [open, floating]);

  // A list that becomes disabled closes in the same render.
  if (disabled && open) setOpen(false);

  const choose = (option: SelectOption) => {
    if (!isChoosableOption(option)) return;
    setOpen(false);
    if (option.value !== value) onValueChange?.(option.value);
  };

  const list = (
    <ul
      ref={listRef}
      id={listId}
      role="listbox"
      style={
        floating
          ? { position: 'fixed', zIndex: 9999, ...dropdownStyle, ...(placement ?? { visibility: 'hidden' }) }
          : { minWidth: dropdownMinWidth, ...dropdownStyle }
      }
      className={mergeClassNames(
        'overflow-auto rounded-md border border-border bg-white py-1 shadow-lg',
        !floating && 'absolute left-0 top-full z-50 mt-1 max-h-72 w-full',
      )}
    >
      {options.map((option, index) => {
        if (option.isSeparator)
          return <li key={`sep-${index}`} role="separator" className="my-1 border-t border-[#c9c2cc]" />;
        if (option.isGroupHeader) {
          return (
            <li
              key={`hdr-${option.value}-${index}`}
              role="presentation"
              className={mergeClassNames('px-3 pt-2 pb-1 text-xs font-bold text-foreground', groupHeaderClassName)}
            >
              {option.label}
            </li>
          );
        }
        const active = option.value === value;
        const tooltip = getOptionTooltip?.(option);
        const body = <span className="block w-full [overflow-wrap:anywhere]">{option.label}</span>;
        return (
          <li
            key={option.value}
            role="option"
            aria-selected={active}
            tabIndex={-1}
            style={active ? { background: activeOptionBackground } : undefined}
            onClick={() => choose(option)}
            onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && choose(option)}
            className={mergeClassNames('cursor-pointer px-3 py-1.5 text-sm hover:bg-muted', optionClassName)}
          >
            {tooltip ? (
              <Tooltip content={tooltip} side="right" className="w-full">
                {body}
              </Tooltip>
            ) : (
              body
            )}
          </li>
        );
      })}
    </ul>
  );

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
      {open && (floating ? host && createPortal(list, host) : list)}
    </div>
  );
}
