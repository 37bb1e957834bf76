// The program's own yes-or-no questions: each names its two actions, which a
// browser's confirmation cannot (its buttons say "OK" and "Cancel", and
// "Cancel" reads as the action when the question is about cancelling).
import { create } from 'zustand';

export interface Question {
  message: string;
  /** the button that does what is asked */
  act: string;
  /** the button that leaves everything as it is */
  keep: string;
}

interface Pending extends Question {
  answer: (acted: boolean) => void;
}

export const useQuestionStore = create<{ pending: Pending | null }>(() => ({ pending: null }));

/**
 * Asks the question and resolves with the answer: true for the action, false to
 * keep. One question at a time: a newer one answers the older "keep".
 */
export function ask(question: Question): Promise<boolean> {
  return new Promise((resolve) => {
    useQuestionStore.getState().pending?.answer(false);
    let answered = false;
    const answer = (acted: boolean) => {
      if (answered) return;
      answered = true;
      if (useQuestionStore.getState().pending === pending) useQuestionStore.setState({ pending: null });
      resolve(acted);
    };
    const pending: Pending = { ...question, answer };
    useQuestionStore.setState({ pending });
  });
}
