// A modal panel over a dimmed backdrop; a click on the backdrop closes it.
import { useEffect, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Button, Icon, MODAL_OPENED_EVENT, type IconRole } from '@ui/kit';
import { strategyViewStyles } from '@ui/views/shared/strategyViewStyles';

export interface CrossDialogProps {
  title: string;
  description?: string;
  closeLabel: string;
  onClose: () => void;
  icon?: IconRole;
  testId?: string;
  children: ReactNode;
}

export function CrossDialog({ title, description, closeLabel, onClose, icon, testId, children }: CrossDialogProps) {
  useEffect(() => {
    window.dispatchEvent(new Event(MODAL_OPENED_EVENT));
  }, []);
  // At the root of the page, so that no layer of the screen it opens from is drawn over its backdrop.
  return createPortal(
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/40"
      onClick={onClose}
      data-testid={testId ? `${testId}-backdrop` : undefined}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className="flex w-full max-w-[36rem] flex-col rounded-lg shadow-xl"
        style={{ backgroundColor: '#f5f5f3', maxHeight: '90vh' }}
        onClick={(event) => event.stopPropagation()}
        data-testid={testId}
      >
        <div className="flex items-start justify-between gap-3 border-b border-border p-4">
          <div className="flex flex-col gap-1">
            <h2
              className="flex items-center gap-2 text-base font-medium"
              style={{ color: strategyViewStyles.colors.primary }}
            >
              {icon && <Icon role={icon} className="h-4 w-4" />}
              {title}
            </h2>
            {description ? <p className="text-xs text-muted-foreground">{description}</p> : null}
          </div>
          <Button
            variant="ghost"
            size="icon"
            onClick={onClose}
            aria-label={closeLabel}
            data-testid={testId ? `${testId}-close` : undefined}
          >
            <Icon role="close" className="h-4 w-4" />
          </Button>
        </div>
        <div className="flex flex-col gap-4 overflow-y-auto p-4">{children}</div>
      </div>
    </div>,
    document.body,
  );
}
