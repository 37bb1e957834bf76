// Shows the program's pending question over the page. Keyboard: the focus starts
// on the button that keeps things as they are, Escape keeps them, Tab stays in
// the dialog; once answered, the focus goes back where it was.
import { useEffect, useId, useRef, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { useQuestionStore } from '@state/frame/questions';
import { MODAL_OPENED_EVENT } from '@ui/kit/Tooltip';

export function QuestionDialog() {
  const pending = useQuestionStore((s) => s.pending);
  const messageId = useId();
  const keepRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!pending) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const panel = panelRef.current;
    window.dispatchEvent(new Event(MODAL_OPENED_EVENT));
    keepRef.current?.focus();
    return () => {
      // Back to the control that asked, unless the answer moved the focus elsewhere.
      const now = document.activeElement;
      if (before?.isConnected && (!now || now === document.body || panel?.contains(now))) before.focus();
    };
  }, [pending]);

  if (!pending) return null;

  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      pending.answer(false);
    } else if (event.key === 'Tab') {
      const buttons = [...(panelRef.current?.querySelectorAll<HTMLButtonElement>('button') ?? [])];
      const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
      event.preventDefault();
      buttons[(at + (event.shiftKey ? -1 : 1) + buttons.length) % buttons.length]?.focus();
    }
  };

  return createPortal(
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/40 p-4">
      <div
        ref={panelRef}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={messageId}
        className="flex w-full max-w-[28rem] flex-col gap-4 rounded-lg p-5 shadow-xl"
        style={{ backgroundColor: '#f5f5f3' }}
        onKeyDown={onKey}
        data-testid="question-dialog"
      >
        <p id={messageId} className="whitespace-pre-line text-sm text-[#291934] [overflow-wrap:anywhere]">
          {pending.message}
        </p>
        <div className="flex flex-wrap justify-end gap-2">
          <button
            ref={keepRef}
            type="button"
            className="cursor-pointer rounded-md border border-[#c9c2cc] bg-white px-3 py-1.5 text-sm text-[#291934] hover:bg-[#e9e8e9] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#291934]"
            onClick={() => pending.answer(false)}
          >
            {pending.keep}
          </button>
          <button
            type="button"
            className="cursor-pointer rounded-md border-2 border-[#50475e] bg-[#50475e] px-3 py-1.5 text-sm text-[#f8f9f4] hover:bg-[#291934] focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-[#291934]"
            onClick={() => pending.answer(true)}
          >
            {pending.act}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
