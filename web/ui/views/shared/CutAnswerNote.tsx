// Said under an answer its provider stopped at the output-token limit: what is
// shown is the beginning of the answer, not the whole of it.
import { useTranslation } from 'react-i18next';

export function CutAnswerNote() {
  const { t } = useTranslation('strategies');
  return (
    <p role="note" className="mt-2 text-[11px] italic text-[#9a3412]" data-testid="answer-cut-note">
      {t('strategies:crossDialogue.turnCard.cutAtTokenLimit')}
    </p>
  );
}
