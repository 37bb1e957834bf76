// The open list of a Select: in its own chunk, as no list is open on the first screen.
import { useLayoutEffect, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useFloatingPlacement } from './floatingList';
import { mergeClassNames } from './mergeClassNames';
import type { SelectOption, SelectProps } from './Select';
import { Tooltip } from './Tooltip';

export interface SelectListProps extends Pick<
  SelectProps,
  | 'options'
  | 'value'
  | 'optionClassName'
  | 'groupHeaderClassName'
  | 'dropdownStyle'
  | 'dropdownMinWidth'
  | 'getOptionTooltip'
  | 'floating'
> {
  id: string;
  activeOptionBackground: string;
  rootRef: RefObject<HTMLDivElement | null>;
  triggerRef: RefObject<HTMLButtonElement | null>;
  listRef: RefObject<HTMLUListElement | null>;
  onChoose: (option: SelectOption) => void;
}

/** The open modal that holds the select (its tooltips show only inside it), else the page. */
function floatingHost(root: HTMLElement | null): Element {
  return root?.closest('[aria-modal="true"]') ?? document.body;
}

export function SelectList({
  options,
  value,
  optionClassName,
  groupHeaderClassName,
  activeOptionBackground,
  dropdownStyle,
  dropdownMinWidth,
  getOptionTooltip,
  floating = false,
  id,
  rootRef,
  triggerRef,
  listRef,
  onChoose,
}: SelectListProps) {
  const [host, setHost] = useState<Element | null>(null);
  // A floating list follows its trigger when the area around it scrolls or the window changes.
  const minWidth =
    typeof dropdownMinWidth === 'number'
      ? dropdownMinWidth
      : /^\d+(\.\d+)?px$/.test(dropdownMinWidth ?? '')
        ? parseFloat(dropdownMinWidth as string)
        : 0;
  const placement = useFloatingPlacement(floating, triggerRef, minWidth);
  useLayoutEffect(() => {
    if (floating) setHost(floatingHost(rootRef.current));
  }, [floating, rootRef]);

  const list = (
    <ul
      ref={listRef}
      id={id}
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
            onClick={() => onChoose(option)}
            onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && onChoose(option)}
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
  return floating ? host && createPortal(list, host) : list;
}
