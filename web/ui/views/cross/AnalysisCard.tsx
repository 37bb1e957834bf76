// An analysis written during a cross dialogue, shown among the turns.
import { memo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { synthesisModeIconUrl } from '@core/debate/modes';
import { analysisSubstitute } from '@core/debate/substitute';
import type { SynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { getModelDisplayName } from '@core/models/catalogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { CutAnswerNote } from '@ui/views/shared/CutAnswerNote';
import { MarkdownText } from '@ui/views/shared/MarkdownText';
import { SubstituteMark } from '@ui/views/shared/SubstituteMark';
import { TemperatureIcon } from '@ui/views/shared/TemperatureIcon';
import { formatMoney, intlLocale } from '@core/localeFormat';

export interface AnalysisCardProps {
  turn: SynthesisPseudoTurn;
  adaptive: boolean;
  /** analyses listed before this one */
  analysesBefore: number;
  /** debate turns listed before this one */
  turnsBefore: number;
}

const muted = '#8c8491';

function AnalysisCardImpl({ turn, adaptive, analysesBefore, turnsBefore }: AnalysisCardProps) {
  const { t, i18n } = useTranslation(['strategies', 'common', 'orchestration']);
  const models = useSettingsStore((s) => s.models);
  const sp = turn.strategy_params;
  // An analysis without a time shows when it was first shown.
  const [shownAt] = useState(() => Date.now());
  const mode = sp.synthesis_mode;
  const modeKey = `strategies:crossDialogueAdaptive.view.synthesisModes.${mode ?? 'default'}`;
  const modeLabel = mode
    ? i18n.exists(modeKey)
      ? t(modeKey)
      : mode
    : t('strategies:crossDialogueAdaptive.view.synthesisModes.default');
  const modelName = getModelDisplayName(sp.synthesis_model_id ?? '', models);
  const substitute = analysisSubstitute(turn);
  const title = adaptive
    ? t('strategies:crossDialogueAdaptive.view.messages.synthesisCardTitleFormat', {
        number: analysesBefore + 1,
        mode: modeLabel,
        modelName,
      })
    : sp.synthesis_number !== undefined
      ? t('strategies:crossDialogue.view.messages.synthesisCardTitleFormat', {
          number: sp.synthesis_number,
          mode: modeLabel,
          modelName,
        })
      : `${modeLabel} - ${modelName}`;
  const language = i18n.language || 'fr-FR';
  const when = new Date(sp.synthesis_timestamp ?? shownAt).toLocaleString(intlLocale(language));
  const facts: string[] = [
    adaptive
      ? t('strategies:crossDialogue.view.messages.afterTurn', { number: turnsBefore - 1 })
      : `${t('orchestration:turnList.labels.turn')} ${sp.synthesis_turn_index ?? turn.turn_index ?? 0}`,
    when,
  ];
  if (typeof sp.synthesis_cost_eur === 'number') facts.push(formatMoney(sp.synthesis_cost_eur, language, 4));
  return (
    <div
      className="rounded-lg p-4"
      style={{ backgroundColor: '#fdfdfc', border: '1px solid #e0dee1' }}
      data-testid="cross-analysis-card"
    >
      <div className="flex flex-wrap items-center gap-2">
        <img src={synthesisModeIconUrl(mode)} alt="" aria-hidden style={{ width: 20, height: 20, opacity: 0.8 }} />
        <span style={{ color: muted, fontSize: '0.95rem', fontWeight: 600 }}>{title}</span>
        {substitute && (
          <SubstituteMark
            substitute={substitute}
            askedName={modelName}
            nameOf={(id) => getModelDisplayName(id, models)}
          />
        )}
      </div>
      <div className="mt-1 flex flex-wrap items-center gap-1 italic" style={{ fontSize: 11, color: muted }}>
        {facts.join(' | ')}
        {typeof sp.synthesis_temperature === 'number' && (
          <span
            className="inline-flex items-center gap-0.5"
            title={t('orchestration:synthesisTemperatureInline.badgeTitle')}
          >
            {' | '}
            <TemperatureIcon className="h-3 w-3" />
            {sp.synthesis_temperature}
          </span>
        )}
      </div>
      <hr className="my-2" style={{ borderColor: muted }} />
      <div className="text-black">
        <MarkdownText text={sp.synthesis_text ?? ''} />
      </div>
      {sp.synthesis_output_limit_reached === true && <CutAnswerNote />}
      {sp.synthesis_reasoning?.trim() && (
        <details className="mt-2 border-t pt-2">
          <summary className="flex cursor-pointer items-center gap-1 text-xs">
            <img src="/reasoning.svg" alt="" aria-hidden style={{ width: 14, height: 14 }} />
            {t('common:reasoning.collapsibleTitle')}
          </summary>
          <pre className="whitespace-pre-wrap font-mono" style={{ fontSize: 10 }}>
            {sp.synthesis_reasoning}
          </pre>
        </details>
      )}
      {sp.synthesis_used_summary === true && (
        <p className="mt-2 text-xs italic" style={{ color: muted }}>
          {t('strategies:crossDialogueAdaptive.view.messages.synthesisUsedSummaryNote')}
        </p>
      )}
    </div>
  );
}

export const AnalysisCard = memo(AnalysisCardImpl);
