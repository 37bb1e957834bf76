// The rows of a trilogue: one turn with one cell per model, and one analysis.
import { memo, useCallback, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { synthesisModeIconUrl } from '@core/debate/modes';
import { analysisSubstitute } from '@core/debate/substitute';
import type { SynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { getModelDisplayName as catalogueDisplayName } from '@core/models/catalogue';
import { formatMoney, formatNumber, intlLocale } from '@core/localeFormat';
import type { Turn } from '@core/service/types';
import {
  characterCount,
  turnBadges,
  type FallbackInfo,
  type TrilogueItem,
  type TrilogueItemLookup,
} from '@core/trilogue/pivot';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Icon, Tooltip } from '@ui/kit';
import { CutAnswerNote } from '@ui/views/shared/CutAnswerNote';
import { MarkdownText } from '@ui/views/shared/MarkdownText';
import { SubstituteMark } from '@ui/views/shared/SubstituteMark';
import { TemperatureIcon } from '@ui/views/shared/TemperatureIcon';

export type RegisterRef = (turnIndex: number, element: HTMLElement | null) => void;

/** Counts and money in the interface language. */
function useFigures(): { format: (n: number) => string; money: (value: unknown) => string } {
  const { i18n } = useTranslation();
  const language = i18n.language || 'fr-FR';
  return useMemo(
    () => ({ format: (n: number) => formatNumber(n, language), money: (v: unknown) => formatMoney(v, language) }),
    [language],
  );
}

function Reasoning({ text }: { text: string }) {
  const { t } = useTranslation('common');
  return (
    <>
      <hr className="my-2 border-[#e0dee1]" />
      <details>
        <summary className="flex cursor-pointer items-center gap-1 text-xs text-[#8c8491]">
          <img src="/reasoning.svg" alt="" aria-hidden style={{ width: 14, height: 14 }} />
          {t('common:reasoning.collapsibleTitle')}
        </summary>
        <pre className="mt-1 whitespace-pre-wrap font-mono text-[11px]">{text}</pre>
      </details>
    </>
  );
}

/** Tokens and cost of one answer; a token count shows even when 0. */
export function itemMetricsText(
  metrics: TrilogueItem['metrics'],
  format: (n: number) => string,
  money: (value: unknown) => string,
): string | null {
  if (!metrics) return null;
  const hasTokens = metrics.tokens_in !== undefined || metrics.tokens_out !== undefined;
  const hasCost = (metrics.cost_eur ?? 0) > 0;
  if (!hasTokens && !hasCost) return null;
  const parts: string[] = [];
  if (hasTokens) {
    const tokensIn = metrics.tokens_in ?? 0;
    const tokensOut = metrics.tokens_out ?? 0;
    parts.push(`${format(tokensIn + tokensOut)} tokens (${format(tokensIn)} in / ${format(tokensOut)} out)`);
  }
  if (hasCost) parts.push(money(metrics.cost_eur));
  return parts.join(' | ');
}

export interface TrilogueModelCellProps {
  item: TrilogueItem;
  modelName: string;
  highlightedTurnIndex: number | null;
  getModelDisplayName?: (id: string) => string;
  fallbackInfo?: FallbackInfo;
}

export const TrilogueModelCell = memo(function TrilogueModelCell({
  item,
  modelName,
  highlightedTurnIndex,
  getModelDisplayName,
  fallbackInfo,
}: TrilogueModelCellProps) {
  const { t } = useTranslation(['strategies', 'errors', 'orchestration', 'common']);
  const models = useSettingsStore((s) => s.models);
  const nameOf = getModelDisplayName ?? ((id: string) => catalogueDisplayName(id, models));
  const { format, money } = useFigures();
  const highlighted = highlightedTurnIndex === item.turn_index;

  if (item.status === 'placeholder') {
    return (
      <div
        className="flex min-h-[120px] flex-col items-center justify-center rounded-md border border-dashed border-[#c9c2cc] p-3 text-xs text-muted-foreground"
        data-testid="trilogue-cell"
        data-status="placeholder"
      >
        <span>{t('errors:noResponse')}</span>
        <span>
          {t('orchestration:turnList.labels.turn')} {item.turn_index}
        </span>
      </div>
    );
  }
  // A model still answering has no figures yet, not zero ones.
  const metricsText = item.status === 'streaming' ? null : itemMetricsText(item.metrics, format, money);
  const header: ReactNode =
    fallbackInfo && item.status === 'streaming' ? (
      <span className="flex items-center gap-1">
        <span className="line-through opacity-60">{nameOf(fallbackInfo.fromModel)}</span>
        <span>→</span>
        <span>{nameOf(fallbackInfo.toModel)}</span>
        <Tooltip
          content={t('orchestration:fallback.tooltip', {
            from: nameOf(fallbackInfo.fromModel),
            to: nameOf(fallbackInfo.toModel),
            reason: fallbackInfo.reason,
          })}
        >
          <Icon role="warningTriangle" className="h-3.5 w-3.5 text-amber-600" data-testid="trilogue-fallback" />
        </Tooltip>
      </span>
    ) : (
      modelName
    );
  return (
    <div
      className="flex flex-col rounded-md bg-white p-3"
      style={{ outline: highlighted ? '2px solid #291934' : undefined }}
      data-testid="trilogue-cell"
      data-status={item.status}
    >
      <div className="mb-1 flex flex-wrap items-start justify-between gap-2 text-xs">
        <span className="font-semibold italic text-[#8c8491]">
          {header}
          {item.targets && item.targets.length > 0 && (
            <span className="ml-1 font-normal">→ {item.targets.map(nameOf).join(' + ')}</span>
          )}
          {item.substitute && item.status === 'ok' && (
            <span className="ml-1 inline-flex">
              <SubstituteMark substitute={item.substitute} askedName={modelName} nameOf={nameOf} />
            </span>
          )}
        </span>
        {metricsText && <span className="text-[11px] text-[#8c8491]">{metricsText}</span>}
      </div>
      {item.status === 'streaming' ? (
        <div className="flex justify-center py-4">
          <Icon
            role="spinner"
            className="h-5 w-5 animate-spin text-[#50475e]"
            aria-label={t('strategies:crossDialogue.view.messages.turnInProgress')}
          />
        </div>
      ) : (
        <>
          {item.status === 'error' ? (
            // The pivot keeps the failure's text; an empty answer would hide it.
            <p role="alert" className="text-sm text-red-700" data-testid="trilogue-cell-error">
              {item.error_message || t('errors:noResponse')}
            </p>
          ) : (
            <MarkdownText text={item.response_text} className="text-sm text-black" />
          )}
          {item.status === 'ok' && item.cut && <CutAnswerNote />}
          <span className="mt-2 text-[11px] text-[#8c8491]">
            {t('strategies:crossDialogue.turnCard.lengthCharacters', { count: characterCount(item.response_text) })}
          </span>
          {item.reasoning?.trim() && <Reasoning text={item.reasoning} />}
        </>
      )}
    </div>
  );
});

export interface TurnHeaderProps {
  turn: Turn | undefined;
  turnIndex: number;
  number: number;
}

/** The number circle, the title and the mode or Focus badge of a turn. */
export function TurnHeader({ turn, turnIndex, number }: TurnHeaderProps) {
  const { t, i18n } = useTranslation(['strategies']);
  const params = turn?.strategy_params;
  let badge: string | null = null;
  if (turnIndex !== 0 && params) {
    if (params.intervention_focus_only === true)
      badge = t('strategies:crossTrilogueAdaptive.view.messages.focusToggleLabel');
    else if (typeof params.debate_mode === 'string' && params.debate_mode) {
      const key = `strategies:crossDialogueAdaptive.view.debateModes.${params.debate_mode}`;
      badge = i18n.exists(key) ? t(key) : params.debate_mode;
    }
  }
  return (
    <div className="flex items-center gap-3">
      <span className="flex h-[38px] w-[38px] shrink-0 items-center justify-center rounded-full bg-[#e0dee1] font-semibold text-[#8c8491]">
        {number}
      </span>
      <span className="font-strategy-title text-sm font-semibold">
        {turnIndex === 0
          ? t('strategies:crossDialogue.turnCard.initialTurn')
          : t('strategies:crossDialogue.turnCard.crossTurn', { number })}
      </span>
      {badge && (
        <span className="rounded-full bg-[#f0eef1] px-2 py-0.5 text-[11px]" data-testid="trilogue-mode-badge">
          {t('strategies:crossDialogue.turnCard.mode')} : {badge}
        </span>
      )}
    </div>
  );
}

export function UserMessageBox({ text }: { text: string }) {
  const { t } = useTranslation(['strategies']);
  return (
    <div className="rounded-md bg-white p-3">
      <span className="text-xs font-semibold">{t('strategies:crossTrilogueAdaptive.view.messages.userLabel')}</span>
      <hr className="my-1 border-[#e0dee1]" />
      <MarkdownText text={text} className="text-sm" />
    </div>
  );
}

export interface TrilogueTurnRowProps {
  turnIndex: number;
  modelIds: readonly string[];
  getItem: TrilogueItemLookup;
  getModelDisplayName: (id: string) => string;
  turn?: Turn;
  onTurnClick?: (turnIndex: number) => void;
  highlightedTurnIndex: number | null;
  onRegisterRef?: RegisterRef;
  displayNumber?: number;
  modelFallbacks?: Record<string, FallbackInfo>;
}

export const TrilogueTurnRow = memo(function TrilogueTurnRow({
  turnIndex,
  modelIds,
  getItem,
  getModelDisplayName,
  turn,
  onTurnClick,
  highlightedTurnIndex,
  onRegisterRef,
  displayNumber,
  modelFallbacks,
}: TrilogueTurnRowProps) {
  const { t } = useTranslation(['strategies', 'errors', 'orchestration', 'common']);
  const { format, money } = useFigures();
  const badges = useMemo(() => turnBadges(turn), [turn]);
  const ref = useCallback(
    (element: HTMLElement | null) => onRegisterRef?.(turnIndex, element),
    [onRegisterRef, turnIndex],
  );
  const summary = badges.summary;
  return (
    <div
      ref={ref}
      className="flex flex-col gap-3"
      data-turn-index={turnIndex}
      data-turn-row
      data-testid="trilogue-turn-row"
    >
      <div
        role={onTurnClick ? 'button' : undefined}
        onClick={onTurnClick ? () => onTurnClick(turnIndex) : undefined}
        className={onTurnClick ? 'cursor-pointer' : undefined}
      >
        <TurnHeader turn={turn} turnIndex={turnIndex} number={displayNumber ?? turnIndex} />
      </div>
      {turn?.user_message && <UserMessageBox text={turn.user_message} />}
      <div className="grid grid-cols-3 gap-3">
        {modelIds.map((model) => {
          const item = getItem(model, turnIndex);
          return item ? (
            <TrilogueModelCell
              key={model}
              item={item}
              modelName={getModelDisplayName(model)}
              highlightedTurnIndex={highlightedTurnIndex}
              getModelDisplayName={getModelDisplayName}
              fallbackInfo={modelFallbacks?.[model]}
            />
          ) : (
            <div
              key={model}
              className="flex flex-col items-center justify-center rounded-md border border-dashed border-[#c9c2cc] p-3 text-xs text-muted-foreground"
            >
              <span>{t('errors:noResponse')}</span>
              <span>
                {t('orchestration:turnList.labels.turn')} {turnIndex}
              </span>
            </div>
          );
        })}
      </div>
      {summary && (
        <div
          className="flex flex-col items-center gap-1 text-center text-xs text-[#8c8491]"
          data-testid="trilogue-summary-badge"
        >
          <span>
            {t('common:turnBadges.summaryAndMetrics')} :{' '}
            {summary.model ? getModelDisplayName(summary.model) : t('strategies:crossDialogue.turnCard.byRouter')}
          </span>
          {(summary.tokensIn > 0 || summary.tokensOut > 0 || summary.cost > 0) && (
            <span>
              {format(summary.tokensIn + summary.tokensOut)} tokens ({format(summary.tokensIn)} in /{' '}
              {format(summary.tokensOut)} out) | {money(summary.cost)}
            </span>
          )}
          {summary.text && (
            <details className="w-full text-left">
              <summary className="cursor-pointer">{t('common:turnBadges.contextSummaryCollapsibleTitle')}</summary>
              <pre className="whitespace-pre-wrap font-mono text-[11px]">{summary.text}</pre>
            </details>
          )}
        </div>
      )}
      {badges.scoring && (
        <div className="text-center text-xs text-[#8c8491]">
          {t('common:turnBadges.metrics')} :{' '}
          {badges.scoring.model
            ? getModelDisplayName(badges.scoring.model)
            : t('strategies:crossDialogue.turnCard.byRouter')}
        </div>
      )}
    </div>
  );
});

export interface TrilogueSynthesisRowProps {
  turn: SynthesisPseudoTurn;
  synthesisIndex: number | null;
  onTurnClick?: (turnIndex: number) => void;
  highlightedTurnIndex: number | null;
  onRegisterRef?: RegisterRef;
  getModelDisplayName: (id: string) => string;
  normalTurnsBeforeCount?: number;
}

export const TrilogueSynthesisRow = memo(function TrilogueSynthesisRow({
  turn,
  synthesisIndex,
  onTurnClick,
  highlightedTurnIndex,
  onRegisterRef,
  getModelDisplayName,
  normalTurnsBeforeCount,
}: TrilogueSynthesisRowProps) {
  const { t, i18n } = useTranslation(['strategies', 'orchestration']);
  const own = turn.turn_index ?? 0;
  const ref = useCallback((element: HTMLElement | null) => onRegisterRef?.(own, element), [onRegisterRef, own]);
  // An analysis without a time is dated when first shown.
  const [shownAt] = useState(() => new Date());
  const p = turn.strategy_params;
  if (!p.synthesis_text || !p.synthesis_model_id) return null;
  const modeKey = p.synthesis_mode
    ? `strategies:crossTrilogueAdaptive.view.synthesisModes.${p.synthesis_mode}`
    : 'strategies:crossTrilogueAdaptive.view.synthesisModes.default';
  const mode = i18n.exists(modeKey) ? t(modeKey) : String(p.synthesis_mode ?? '');
  const modelName = getModelDisplayName(p.synthesis_model_id);
  const substitute = analysisSubstitute(turn);
  const after = normalTurnsBeforeCount !== undefined ? normalTurnsBeforeCount - 1 : (p.synthesis_turn_index ?? own);
  const when = p.synthesis_timestamp ? new Date(p.synthesis_timestamp) : shownAt;
  const language = i18n.language || 'fr-FR';
  return (
    <div
      ref={ref}
      className="flex flex-col gap-2 rounded-md border border-[#e0dee1] bg-[#fdfdfc] p-4"
      style={{ outline: highlightedTurnIndex === own ? '2px solid #291934' : undefined }}
      data-turn-index={own}
      data-analysis-row
      data-testid="trilogue-analysis-row"
    >
      <div className="flex flex-wrap items-center gap-2 text-sm font-semibold">
        <span
          aria-hidden
          style={{
            width: 20,
            height: 20,
            backgroundColor: '#8c8491',
            maskImage: `url(${synthesisModeIconUrl(p.synthesis_mode)})`,
            WebkitMaskImage: `url(${synthesisModeIconUrl(p.synthesis_mode)})`,
            maskSize: 'contain',
            WebkitMaskSize: 'contain',
          }}
        />
        {synthesisIndex !== null
          ? t('strategies:crossTrilogueAdaptive.view.messages.synthesisCardTitleFormat', {
              number: synthesisIndex,
              mode,
              modelName,
            })
          : `${mode} - ${modelName}`}
        {substitute && <SubstituteMark substitute={substitute} askedName={modelName} nameOf={getModelDisplayName} />}
      </div>
      <div className="flex flex-wrap items-center gap-1 text-[11px] text-[#291934]">
        <span
          role={onTurnClick ? 'button' : undefined}
          className={onTurnClick ? 'cursor-pointer underline' : undefined}
          onClick={onTurnClick ? () => onTurnClick(own) : undefined}
        >
          {t('strategies:crossDialogue.view.messages.afterTurn', { number: after })}
        </span>
        <span>|</span>
        <span>{Number.isNaN(when.getTime()) ? '' : when.toLocaleString(intlLocale(language))}</span>
        {typeof p.synthesis_cost_eur === 'number' && (
          <>
            <span>|</span>
            <span>{formatMoney(p.synthesis_cost_eur, language, 4)}</span>
          </>
        )}
        {p.synthesis_temperature !== undefined && (
          <>
            <span>|</span>
            <span
              className="flex items-center gap-0.5"
              title={t('orchestration:synthesisTemperatureInline.badgeTitle')}
            >
              <TemperatureIcon className="h-3 w-3" />
              {String(p.synthesis_temperature)}
            </span>
          </>
        )}
      </div>
      <hr className="border-[#8c8491]" />
      <MarkdownText text={p.synthesis_text} className="text-sm text-black" />
      {p.synthesis_output_limit_reached === true && <CutAnswerNote />}
      {typeof p.synthesis_reasoning === 'string' && p.synthesis_reasoning.trim() && (
        <Reasoning text={p.synthesis_reasoning} />
      )}
      {p.synthesis_used_summary && (
        <p className="text-xs">* {t('strategies:crossDialogue.view.messages.summaryUsedInSynthesis')}</p>
      )}
    </div>
  );
});
