// Says which model wrote an answer when the service's fallback stood in for the
// one asked; the reason shows on hover and on keyboard focus.
import { useTranslation } from 'react-i18next';
import type { Substitute } from '@core/debate/substitute';
import { Icon, Tooltip } from '@ui/kit';

export interface SubstituteMarkProps {
  substitute: Substitute;
  /** the display name of the model asked */
  askedName: string;
  nameOf: (modelId: string) => string;
}

export function SubstituteMark({ substitute, askedName, nameOf }: SubstituteMarkProps) {
  const { t } = useTranslation('orchestration');
  const to = nameOf(substitute.modelId);
  const why = substitute.reason
    ? t('orchestration:fallback.insteadBecause', { from: askedName, to, reason: substitute.reason })
    : t('orchestration:fallback.instead', { from: askedName, to });
  return (
    <Tooltip variant="header" side="top" compact content={why} maxWidth="min(420px, 88vw)">
      <span
        // Reached from the keyboard too: its tooltip is the reason.
        tabIndex={0}
        className="inline-flex max-w-full items-center gap-1 rounded-full border border-amber-300 bg-amber-50 px-1.5 py-px text-[11px] not-italic font-normal text-[#291934] [overflow-wrap:anywhere]"
        data-testid="answer-substitute"
        data-model-id={substitute.modelId}
      >
        <Icon role="warningTriangle" className="h-3 w-3 shrink-0 text-amber-600" aria-hidden />
        <span>{t('orchestration:fallback.answeredBy', { model: to })}</span>
      </span>
    </Tooltip>
  );
}
