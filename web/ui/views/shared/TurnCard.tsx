// One turn of a two-model cross dialogue: the user's message, one box per model,
// the context-summary and metrics-only badges.
import { EyeOff, FileText } from 'lucide-react';
import { memo, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import {
  collectTurnResponses,
  contextSummaryInfo,
  cutSystemPrompt,
  scoringOnlyInfo,
  targetModel,
  turnModeBadge,
  turnNumber,
  type ModelResponse,
  type PassInfo,
  type TurnCardConfig,
} from '@core/debate/turnCard';
import { modelLabelWithAlias } from '@core/debate/modelAliases';
import type { TurnTotals } from '@core/debate/turnMetrics';
import { getModelDisplayName, type ModelEntry } from '@core/models/catalogue';
import { formatMoney, formatNumber } from '@core/localeFormat';
import type { Turn } from '@core/service/types';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Icon, Tooltip } from '@ui/kit';
import { CutAnswerNote } from './CutAnswerNote';
import { MarkdownText } from './MarkdownText';
import { SubstituteMark } from './SubstituteMark';

export interface TurnCardProps {
  turn: Turn;
  isInitialTurn: boolean;
  config: TurnCardConfig;
  metrics?: TurnTotals;
  displayNumber?: number;
}

type Translate = (key: string, options?: Record<string, unknown>) => string;

function tokensText(
  tokensIn: number | undefined,
  tokensOut: number | undefined,
  format: (n: number) => string,
): string {
  const i = tokensIn ?? 0;
  const o = tokensOut ?? 0;
  return `${format(i + o)} tokens (${format(i)} in / ${format(o)} out)`;
}

/**
 * Figures written as their groups ("1 801 tokens", "(1 234 in / 567 out)", "| 0,0123 €"):
 * a narrow card wraps the line between groups, never inside one, and nothing runs out of it.
 */
function FigureGroups({ text }: { text: string }) {
  const groups = text.split(/ (?=\(|\| )/);
  return (
    <>
      {groups.map((group, index) => (
        <span key={index} className="whitespace-nowrap">
          {index > 0 ? ` ${group}` : group}
        </span>
      ))}
    </>
  );
}

function ModelLabel({ label, anonymised, t }: { label: string; anonymised: boolean; t: Translate }) {
  return (
    <span className="inline-flex items-center gap-1 min-w-0">
      <span className="font-semibold italic text-[#8c8491] [overflow-wrap:anywhere]">{label}</span>
      {anonymised && (
        <Tooltip variant="header" side="top" content={t('strategies:crossDialogue.turnCard.anonymizedTooltip')}>
          <EyeOff
            className="h-3 w-3 text-[#8c8491]"
            aria-label={t('strategies:crossDialogue.turnCard.anonymized')}
            role="img"
          />
        </Tooltip>
      )}
    </span>
  );
}

function ResponseBox({
  response,
  showTarget,
  config,
  models,
  t,
  format,
  money,
}: {
  response: ModelResponse;
  showTarget: boolean;
  config: TurnCardConfig;
  models: readonly ModelEntry[];
  t: Translate;
  format: (n: number) => string;
  money: (value: unknown) => string;
}) {
  const labelOf = (id: string) =>
    modelLabelWithAlias(id, config.selectedModels, !!config.anonymizationEnabled, models, t);
  const label = labelOf(response.modelId);
  const target = showTarget ? targetModel(response.modelId, config.selectedModels) : undefined;
  // A model still answering has no figures yet, not zero ones.
  const hasFigures = !response.streaming && (response.tokensIn !== undefined || response.tokensOut !== undefined);
  return (
    <div
      className="rounded-md border border-border bg-white p-3 min-w-0"
      data-testid="turn-response"
      data-model-id={response.modelId}
    >
      {/* The figures go under the name when both do not fit on one line: the name is never cut. */}
      <div className="flex flex-wrap items-start justify-between gap-x-2 gap-y-1">
        <div className="min-w-0">
          <div className="flex flex-wrap items-center gap-x-2 gap-y-0.5 text-sm">
            <ModelLabel label={label} anonymised={!!config.anonymizationEnabled || label.includes(':')} t={t} />
            {target && (
              <span className="text-[11px] font-light italic text-[#8c8491] [overflow-wrap:anywhere]">
                → {labelOf(target)}
              </span>
            )}
            {response.substitute && !response.streaming && (
              <SubstituteMark
                substitute={response.substitute}
                askedName={getModelDisplayName(response.modelId, models)}
                nameOf={(id) => getModelDisplayName(id, models)}
              />
            )}
          </div>
          {response.systemPrompt && (
            <div className="text-[10px] text-[#8c8491]" data-testid="turn-system-prompt">
              {cutSystemPrompt(response.systemPrompt)}
            </div>
          )}
        </div>
        {hasFigures && (
          <div className="ml-auto text-right text-[11px] italic text-[#291934]" data-testid="turn-response-figures">
            <FigureGroups
              text={`${tokensText(response.tokensIn, response.tokensOut, format)}${
                (response.costEur ?? 0) > 0 ? ` | ${money(response.costEur)}` : ''
              }`}
            />
          </div>
        )}
      </div>
      <hr className="my-2 border-border" />
      {response.streaming ? (
        <div className="flex justify-center py-3" data-testid="turn-response-streaming">
          <Icon
            role="spinner"
            className="h-5 w-5 animate-spin text-[#50475e]"
            aria-label={t('strategies:crossDialogue.view.messages.turnInProgress')}
          />
        </div>
      ) : (
        <>
          <MarkdownText text={response.responseText} className="text-black text-sm" />
          {response.cut && <CutAnswerNote />}
          {response.responseText !== '' && (
            <>
              <hr className="my-2 border-border" />
              <div className="text-[10px] text-[#8c8491]">
                {t('strategies:crossDialogue.turnCard.lengthCharacters', { count: response.responseText.length })}
              </div>
            </>
          )}
          {response.reasoning && (
            <details className="mt-2 text-[#291934]">
              <summary className="flex cursor-pointer items-center gap-1 text-[11px]">
                <img src="/reasoning.svg" alt="" aria-hidden className="h-3.5 w-3.5" />
                {t('common:reasoning.collapsibleTitle')}
              </summary>
              <pre className="mt-1 whitespace-pre-wrap font-mono text-[10px]">{response.reasoning}</pre>
            </details>
          )}
        </>
      )}
    </div>
  );
}

function PassLine({
  titleKey,
  info,
  models,
  t,
  format,
  money,
  withCostWhenFigures,
}: {
  titleKey: string;
  info: PassInfo;
  models: readonly ModelEntry[];
  t: Translate;
  format: (n: number) => string;
  money: (value: unknown) => string;
  withCostWhenFigures: boolean;
}) {
  const name = info.model ? getModelDisplayName(info.model, models) : t('strategies:crossDialogue.turnCard.byRouter');
  const tokensIn = info.tokensIn ?? 0;
  const tokensOut = info.tokensOut ?? 0;
  const cost = info.cost ?? 0;
  let figures = '';
  if (withCostWhenFigures) {
    if (tokensIn > 0 || tokensOut > 0 || cost > 0)
      figures = `${tokensText(tokensIn, tokensOut, format)} | ${money(cost)}`;
  } else {
    if (info.tokensIn !== undefined && info.tokensOut !== undefined) figures = tokensText(tokensIn, tokensOut, format);
    if (cost > 0) figures += `${figures ? ' | ' : ''}${money(cost)}`;
  }
  return (
    <span>
      {t(titleKey)} : {name}
      {figures && <span className="ml-2 italic">{figures}</span>}
    </span>
  );
}

function TurnCardImpl({ turn, isInitialTurn, config, metrics, displayNumber }: TurnCardProps) {
  const { t: translate, i18n } = useTranslation(['strategies', 'common', 'errors']);
  const t = translate as unknown as Translate;
  const models = useSettingsStore((s) => s.models);
  const responses = useMemo(() => collectTurnResponses(turn, config), [turn, config]);
  const summary = useMemo(() => contextSummaryInfo(turn), [turn]);
  const scoring = useMemo(() => scoringOnlyInfo(turn), [turn]);
  const badge = useMemo(() => turnModeBadge(turn, isInitialTurn, t), [turn, isInitialTurn, t]);
  const language = i18n.language || 'fr-FR';
  const format = (n: number) => formatNumber(n, language);
  const money = (value: unknown) => formatMoney(value, language);
  const number = turnNumber(turn, isInitialTurn, displayNumber);
  const invalid = turn.status === 'invalid';

  return (
    <div
      className="@container rounded-lg p-4 shadow-sm"
      style={{
        backgroundColor: '#f5f6f4',
        opacity: invalid ? 0.7 : undefined,
        border: invalid ? '1px solid #f97316' : undefined,
      }}
      data-testid="turn-card"
      data-turn-index={turn.turn_index}
    >
      <div className="mb-3 flex flex-wrap items-center gap-3">
        <div
          className="flex shrink-0 items-center justify-center rounded-full"
          style={{
            width: 38,
            height: 38,
            backgroundColor: '#e0dee1',
            color: '#8c8491',
            fontSize: '0.95rem',
            fontWeight: 600,
          }}
          data-testid="turn-number"
        >
          {number}
        </div>
        <span style={{ color: '#8c8491', fontSize: '0.9375rem', fontWeight: 600 }}>
          {t(
            isInitialTurn
              ? 'strategies:crossDialogue.turnCard.initialTurn'
              : 'strategies:crossDialogue.turnCard.crossTurn',
            { number },
          )}
        </span>
        {badge && (
          <span
            className="rounded-full border border-border px-2 py-0.5 text-xs italic text-[#8c8491]"
            data-testid="turn-mode-badge"
          >
            {badge}
          </span>
        )}
        {invalid && (
          <span className="rounded-full border border-[#f97316] px-2 py-0.5 text-xs text-[#f97316]">
            {'⚠️ '}
            {t('errors:invalidTurnLegacy')}
          </span>
        )}
        {metrics && (
          <span className="ml-auto text-right text-[11px] italic text-[#291934]" data-testid="turn-metrics">
            <FigureGroups
              text={`${format(metrics.tokens_total_turn)} tokens (${format(metrics.tokens_in_total_turn)} in / ${format(
                metrics.tokens_out_total_turn,
              )} out) | ${money(metrics.cost_eur_turn)}`}
            />
          </span>
        )}
      </div>

      {typeof turn.user_message === 'string' && turn.user_message !== '' && (
        <div className="mb-3 rounded-md bg-white p-3">
          <div className="text-sm font-semibold italic text-[#8c8491]">
            {t('strategies:crossDialogue.turnCard.userLabel')}
          </div>
          <hr className="my-2 border-border" />
          <MarkdownText text={turn.user_message} className="text-black text-[0.9375rem]" />
        </div>
      )}

      {responses.length === 0 ? (
        <p className="py-4 text-center text-sm text-muted-foreground">Aucune réponse disponible pour ce tour</p>
      ) : (
        // Two columns when the card (not the window) is wide enough: with both sidebars open it may be narrow.
        <div className="grid grid-cols-1 gap-3 @lg:grid-cols-2">
          {responses.map((response) => (
            <ResponseBox
              key={response.modelId}
              response={response}
              showTarget={!isInitialTurn}
              config={config}
              models={models}
              t={t}
              format={format}
              money={money}
            />
          ))}
        </div>
      )}

      {summary.performed && (
        <div className="mt-3 text-center text-[11px] text-[#8c8491]" data-testid="turn-summary-badge">
          <PassLine
            titleKey="common:turnBadges.summaryAndMetrics"
            info={summary}
            models={models}
            t={t}
            format={format}
            money={money}
            withCostWhenFigures
          />
          {summary.summaryText && (
            <details className="mx-auto mt-1 max-w-3xl text-left">
              <summary className="flex cursor-pointer items-center justify-center gap-1">
                <FileText className="h-3 w-3" aria-hidden />
                {t('common:turnBadges.contextSummaryCollapsibleTitle')}
              </summary>
              <pre className="mt-1 whitespace-pre-wrap font-mono text-[10px]">{summary.summaryText}</pre>
            </details>
          )}
        </div>
      )}

      {scoring.performed && (
        <div className="mt-2 text-center text-[11px] text-[#8c8491]" data-testid="turn-scoring-badge">
          <PassLine
            titleKey="common:turnBadges.metrics"
            info={scoring}
            models={models}
            t={t}
            format={format}
            money={money}
            withCostWhenFigures={false}
          />
        </div>
      )}
    </div>
  );
}

function sameTotals(a?: TurnTotals, b?: TurnTotals): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return (
    a.tokens_total_turn === b.tokens_total_turn &&
    a.tokens_in_total_turn === b.tokens_in_total_turn &&
    a.tokens_out_total_turn === b.tokens_out_total_turn &&
    a.cost_eur_turn === b.cost_eur_turn
  );
}

/** Re-renders only when its own turn, configuration or figures change, not for every streamed event. */
export const TurnCard = memo(
  TurnCardImpl,
  (prev, next) =>
    prev.turn === next.turn &&
    prev.isInitialTurn === next.isInitialTurn &&
    prev.config === next.config &&
    prev.displayNumber === next.displayNumber &&
    sameTotals(prev.metrics, next.metrics),
);
export default TurnCard;
