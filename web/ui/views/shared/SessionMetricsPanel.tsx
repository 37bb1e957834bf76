// The "Session costs" card: totals, the token and cost evolution charts and the
// detailed table by models, summaries and analyses.
import { memo, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  costChartPoints,
  costTickDecimals,
  formatCostTick,
  formatTokenTick,
  providerModelColor,
  totalSessionCost,
  type EvolutionPoint,
} from '@core/debate/metricsCharts';
import type { CumulativeMetrics } from '@core/debate/turnMetrics';
import { getModelDisplayName } from '@core/models/catalogue';
import { formatMoney, formatNumber, inlineNoun, labelColon } from '@core/localeFormat';
import { useSettingsStore } from '@state/settings/settingsStore';
import { Icon } from '@ui/kit';
import { ChartArea } from './ChartArea';
import type { ChartSeries } from './LineChart';

export interface SessionMetricsPanelProps {
  cumulativeMetrics?: Partial<CumulativeMetrics> | null;
  tokensPerModel?: Record<string, number>;
  tokensInPerModel?: Record<string, number>;
  tokensOutPerModel?: Record<string, number>;
  costPerModel?: Record<string, number>;
  simple?: boolean;
  synthesisTokensPerModel?: Record<string, { in: number; out: number }>;
  synthesisCostPerModel?: Record<string, number>;
  evolutionData?: readonly EvolutionPoint[];
  modelIds?: readonly string[];
}

const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The box shown beside the hovered point: a title and one coloured line per value. */
function ChartTooltipRows({
  title,
  rows,
}: {
  title: string;
  rows: { key: string; name: string; value: string; color: string }[];
}) {
  return (
    <div style={{ margin: 0, padding: 10, backgroundColor: '#fff', border: '1px solid #ccc', whiteSpace: 'nowrap' }}>
      <p style={{ margin: 0 }}>{title}</p>
      <ul style={{ padding: 0, margin: 0 }}>
        {rows.map((row) => (
          <li key={row.key} style={{ display: 'block', paddingTop: 4, paddingBottom: 4, color: row.color }}>
            {row.name} : {row.value}
          </li>
        ))}
      </ul>
    </div>
  );
}

interface Row {
  key: string;
  label: string;
  cost: number;
  tokensIn: number | null;
  tokensOut: number | null;
  total: number;
  sub?: boolean;
  bold?: boolean;
}

function SessionMetricsPanelImpl({
  cumulativeMetrics,
  tokensPerModel = {},
  tokensInPerModel = {},
  tokensOutPerModel = {},
  costPerModel = {},
  simple = true,
  synthesisTokensPerModel = {},
  synthesisCostPerModel = {},
  evolutionData = [],
  modelIds,
}: SessionMetricsPanelProps) {
  const { t, i18n } = useTranslation(['metrics', 'common', 'orchestration']);
  const models = useSettingsStore((s) => s.models);
  const [open, setOpen] = useState(true);
  const [detailsOpen, setDetailsOpen] = useState(true);
  const [showPerModel, setShowPerModel] = useState(false);
  const [showSummaries, setShowSummaries] = useState(false);
  const [showSyntheses, setShowSyntheses] = useState(false);
  const language = i18n.language || 'fr-FR';
  const format = (v: unknown) => formatNumber(n(v), language);
  const euros = (v: unknown) => formatMoney(v, language);
  const lineModels = useMemo(
    () => (modelIds ? [...modelIds] : Object.keys(costPerModel).sort()),
    [modelIds, costPerModel],
  );
  const costPoints = useMemo(() => costChartPoints(evolutionData), [evolutionData]);
  const costDecimals = useMemo(() => costTickDecimals(costPoints), [costPoints]);

  const m = cumulativeMetrics;
  if (!m || n(m.tokens_total_cumulative) <= 0) return null;

  const totalCost = totalSessionCost(m);
  const lower = (key: string) => inlineNoun(t(key), language);
  const partRow = (key: string, labelKey: string, suffix: 'models' | 'summaries' | 'syntheses'): Row => {
    const tokensIn = n(m[`tokens_in_cumulative_${suffix}`]);
    const tokensOut = n(m[`tokens_out_cumulative_${suffix}`]);
    return {
      key,
      label: t(labelKey),
      cost: n(m[`cost_eur_cumulative_${suffix}`]),
      tokensIn,
      tokensOut,
      total: tokensIn + tokensOut,
    };
  };
  const rows: Row[] = [partRow('models', 'metrics:costModels', 'models')];
  for (const [id, total] of Object.entries(tokensPerModel).sort((a, b) => n(b[1]) - n(a[1]))) {
    const known = id in tokensInPerModel && id in tokensOutPerModel;
    rows.push({
      key: `model-${id}`,
      label: getModelDisplayName(id, models),
      cost: n(costPerModel[id]),
      tokensIn: known ? n(tokensInPerModel[id]) : null,
      tokensOut: known ? n(tokensOutPerModel[id]) : null,
      total: n(total),
      sub: true,
    });
  }
  if (!simple) {
    rows.push(
      partRow('summaries', 'metrics:costSummaries', 'summaries'),
      partRow('syntheses', 'metrics:costSyntheses', 'syntheses'),
    );
    const analyses = Object.entries(synthesisTokensPerModel).sort(
      (a, b) => n(b[1].in) + n(b[1].out) - (n(a[1].in) + n(a[1].out)),
    );
    for (const [id, tokens] of analyses) {
      rows.push({
        key: `synthesis-${id}`,
        label: getModelDisplayName(id, models),
        cost: n(synthesisCostPerModel[id]),
        tokensIn: n(tokens.in),
        tokensOut: n(tokens.out),
        total: n(tokens.in) + n(tokens.out),
        sub: true,
      });
    }
  }
  rows.push({
    key: 'total',
    label: t('metrics:total'),
    cost: totalCost,
    tokensIn: n(m.tokens_in_cumulative),
    tokensOut: n(m.tokens_out_cumulative),
    total: n(m.tokens_total_cumulative),
    bold: true,
  });

  const withCharts = evolutionData.length >= 2;
  const turnTitle = (turn: unknown) => `${t('orchestration:sessionHistory.units.turn_one')} ${String(turn)}`;
  const nameOf = (key: string) => {
    if (key === 'cost_eur_cumulative') return t('metrics:total');
    if (key === 'cost_eur_cumulative_summaries') return t('metrics:costSummaries');
    if (key === 'cost_eur_cumulative_syntheses') return t('metrics:costSyntheses');
    if (key.startsWith('cost_')) return getModelDisplayName(key.slice(5), models);
    return key;
  };

  const line = (key: string, color: string, width: number, dot?: number): ChartSeries => ({
    key,
    name: nameOf(key),
    color,
    width,
    dot,
  });
  const costSeries = [
    line('cost_eur_cumulative', '#8c8491', 2, 2),
    ...(showPerModel
      ? lineModels.map((id) => line(`cost_${id}`, providerModelColor(id, lineModels, models), 1.5))
      : []),
    ...(showSummaries ? [line('cost_eur_cumulative_summaries', '#8c8491', 1.5)] : []),
    ...(showSyntheses ? [line('cost_eur_cumulative_syntheses', '#c9c2cc', 1.5)] : []),
  ];

  return (
    <div className="rounded-lg border bg-white" style={{ borderColor: '#8c8491' }} data-testid="session-metrics-panel">
      <div className="flex items-center justify-between px-3 py-2">
        <span style={{ color: '#50475e', fontWeight: 500 }}>{t('metrics:sessionCosts')}</span>
        <button
          type="button"
          aria-expanded={open}
          aria-label={t('metrics:sessionCosts')}
          onClick={() => setOpen(!open)}
        >
          <Icon role={open ? 'chevronUp' : 'chevronDown'} className="h-4 w-4" />
        </button>
      </div>
      {open && (
        <div className="mx-3 mb-3 space-y-3 rounded-md bg-muted/50 p-3 text-xs">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <span data-testid="session-metrics-summary">
              {format(m.tokens_total_cumulative)} {lower('metrics:tokens')} ({format(m.tokens_in_cumulative)}{' '}
              {lower('metrics:tokensIn')} / {format(m.tokens_out_cumulative)} {lower('metrics:tokensOut')}) ·{' '}
              {t('metrics:total')}
              {labelColon(language)}
              {euros(totalCost)}
            </span>
            <button
              type="button"
              className="inline-flex items-center gap-1"
              aria-expanded={detailsOpen}
              onClick={() => setDetailsOpen(!detailsOpen)}
            >
              {t('common:details')}
              <Icon role={detailsOpen ? 'chevronUp' : 'chevronDown'} className="h-3.5 w-3.5" />
            </button>
          </div>

          {withCharts && (
            <div data-testid="tokens-chart">
              <div style={{ color: '#8c8491' }}>{t('metrics:tokensEvolution')}</div>
              <ChartArea
                height={100}
                points={evolutionData}
                category="turn"
                yAxis={{ width: 48, format: (v) => formatTokenTick(v, language) }}
                series={[
                  { key: 'tokens_total_cumulative', name: t('metrics:tokens'), color: '#8c8491', width: 2, dot: 2 },
                ]}
                tooltip={(point) => (
                  <ChartTooltipRows
                    title={turnTitle(point.turn)}
                    rows={[
                      {
                        key: 'tokens',
                        name: t('metrics:tokens'),
                        value: `${format(point.tokens_total_cumulative)} ${lower('metrics:tokens')}`,
                        color: '#8c8491',
                      },
                    ]}
                  />
                )}
              />
            </div>
          )}

          {withCharts && (
            <div data-testid="cost-chart">
              <div style={{ color: '#8c8491' }}>{t('metrics:costEvolution')}</div>
              <div className="flex flex-wrap gap-3 py-1">
                {(
                  [
                    ['metrics:showCostPerModel', showPerModel, setShowPerModel],
                    ['metrics:showCostSummaries', showSummaries, setShowSummaries],
                    ['metrics:showCostSyntheses', showSyntheses, setShowSyntheses],
                  ] as const
                ).map(([key, checked, set]) => (
                  <label key={key} className="inline-flex cursor-pointer items-center gap-1">
                    <input
                      type="checkbox"
                      checked={checked}
                      onChange={(e) => set(e.target.checked)}
                      style={{ accentColor: '#291934' }}
                    />
                    {t(key)}
                  </label>
                ))}
              </div>
              <ChartArea
                height={100}
                points={costPoints}
                category="turn"
                yAxis={{ width: 48, format: (v) => formatCostTick(v, language, costDecimals) }}
                series={costSeries}
                tooltip={(point) => (
                  <ChartTooltipRows
                    title={turnTitle(point.turn)}
                    rows={costSeries.map((s) => {
                      const value = point[s.key];
                      return typeof value === 'number' && Number.isFinite(value)
                        ? { key: s.key, name: s.name, value: euros(value), color: s.color }
                        : { key: s.key, name: t('metrics:cost'), value: '—', color: s.color };
                    })}
                  />
                )}
              />
            </div>
          )}

          {detailsOpen && (
            // Figures never run into one another: the columns keep a gap, and a card too narrow scrolls them.
            <div className="overflow-x-auto">
              <table
                className="w-full border-collapse [&_td]:pr-2 [&_th]:pr-2 [&_td:not(:first-child)]:whitespace-nowrap"
                data-testid="session-metrics-table"
              >
                <thead>
                  <tr className="text-left text-[#8c8491]">
                    <th />
                    <th>{t('metrics:cost')} (€)</th>
                    <th>{t('metrics:tokensIn')}</th>
                    <th>{t('metrics:tokensOut')}</th>
                    <th>{t('metrics:total')}</th>
                  </tr>
                </thead>
                <tbody>
                  {rows.map((row) => (
                    <tr
                      key={row.key}
                      className={row.bold ? 'font-semibold text-[#291934]' : undefined}
                      data-row={row.key}
                    >
                      <td className={row.sub ? 'pl-4 text-muted-foreground' : undefined}>{row.label}</td>
                      <td>{euros(row.cost)}</td>
                      <td>{row.tokensIn === null ? '—' : format(row.tokensIn)}</td>
                      <td>{row.tokensOut === null ? '—' : format(row.tokensOut)}</td>
                      <td>{format(row.total)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </div>
      )}
    </div>
  );
}

// Its charts are costly to draw: a streamed answer does not redraw them unless its figures change.
export const SessionMetricsPanel = memo(SessionMetricsPanelImpl);
export default SessionMetricsPanel;
