// The "Metrics evolution" card of the adaptive strategies: each model's interaction
// depth per turn and the debate mode (divergence) per turn.
import { memo, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { adaptiveChartData, chartDisplay, darkenColor, providerModelColor } from '@core/debate/metricsCharts';
import { getModelDisplayName } from '@core/models/catalogue';
import type { Turn } from '@core/service/types';
import { useSettingsStore } from '@state/settings/settingsStore';
import { useCrossDialogueAdaptiveStore } from '@state/views/crossDialogueStores';
import { Icon, Tooltip } from '@ui/kit';
import { ChartArea } from './ChartArea';

const AVERAGE_COLOR = '#8c8491';

interface SeriesRow {
  key: string;
  name: string;
  color: string;
  value: unknown;
}

function ChartTooltipBox({ title, rows, decimals }: { title: string; rows: SeriesRow[]; decimals: number }) {
  return (
    <div
      style={{ background: '#F5F5F3', borderRadius: 6, fontSize: 11, padding: '6px 8px', border: '1px solid #c9c2cc' }}
    >
      <div style={{ fontWeight: 600, marginBottom: 2 }}>{title}</div>
      {rows.map((row) => (
        <div key={row.key} className="flex items-center gap-1.5">
          <span style={{ width: 10, height: 10, backgroundColor: row.color, display: 'inline-block' }} />
          <span>{row.name}:</span>
          <span>
            {typeof row.value === 'number' && Number.isFinite(row.value) ? row.value.toFixed(decimals) : 'N/A'}
          </span>
        </div>
      ))}
    </div>
  );
}

function Caption({ text, tooltip }: { text: string; tooltip: ReactNode }) {
  return (
    <div className="flex items-center gap-1 text-xs text-[#8c8491]">
      {text}
      <Tooltip variant="header" side="top" content={tooltip}>
        <Icon role="information" className="h-3 w-3" />
      </Tooltip>
    </div>
  );
}

function AdaptiveMetricsChartImpl({ turns }: { turns?: readonly Turn[] }) {
  const { t } = useTranslation(['metrics', 'orchestration']);
  const storeTurns = useCrossDialogueAdaptiveStore((s) => s.turns);
  const models = useSettingsStore((s) => s.models);
  const source = turns ?? storeTurns;
  const data = useMemo(() => adaptiveChartData(source), [source]);
  const [open, setOpen] = useState(true);

  const display = chartDisplay(data.points.length);
  const modelSeries = [0, 1, 2]
    .filter(
      (i) =>
        i < data.modelIds.length &&
        data.points.some((p) => p[`interaction_depth_model${i as 0 | 1 | 2}`] !== undefined),
    )
    .map((i) => {
      const id = data.modelIds[i];
      const color = providerModelColor(id, data.modelIds, models);
      const display = id ? getModelDisplayName(id, models) : '';
      return { i, id, color, active: darkenColor(color), name: display || `Modèle ${i + 1}` };
    });
  const hasDepth = data.points.some((p) => p.interaction_depth_raw !== undefined);
  const hasDivergence = data.points.some((p) => typeof p.divergence_adjusted === 'number');
  const turnTitle = (turn: unknown) => `${t('orchestration:sessionHistory.units.turn_one')} ${String(turn)}`;

  return (
    <div className="rounded-lg border bg-white" style={{ borderColor: '#8c8491' }} data-testid="adaptive-metrics-chart">
      <div className="flex items-center justify-between px-3 py-2">
        <span style={{ color: '#291934', fontWeight: 500 }}>{t('metrics:metricsEvolution')}</span>
        <button
          type="button"
          aria-expanded={open}
          aria-label={t('metrics:metricsEvolution')}
          onClick={() => setOpen(!open)}
        >
          <Icon role={open ? 'chevronUp' : 'chevronDown'} className="h-4 w-4" />
        </button>
      </div>
      {open && (
        <div className="space-y-3 px-3 pb-3">
          {display === 'noData' && <p className="text-xs text-muted-foreground">{t('metrics:noDataYet')}</p>}
          {display === 'onlyOne' && <p className="text-xs text-muted-foreground">{t('metrics:onlyOneTurn')}</p>}
          {display === 'charts' && hasDepth && (
            <div data-testid="depth-chart">
              <Caption
                text={t('metrics:interactionDepthEvolution')}
                tooltip={
                  <div className="space-y-1" style={{ whiteSpace: 'normal' }}>
                    <div className="font-medium">{t('metrics:interactionDepthEvolution')}</div>
                    <div>{t('metrics:interactionDepthEvolutionTooltip')}</div>
                  </div>
                }
              />
              <ChartArea
                height={117}
                points={data.points}
                category="turn"
                legend
                yAxis={{ width: 30, domain: [0, 1], format: (v) => (v * data.maxDepth).toFixed(0) }}
                series={[
                  ...modelSeries.map((s) => ({
                    key: `interaction_depth_model${s.i}`,
                    name: s.name,
                    color: s.color,
                    width: 2,
                    curve: 'monotone' as const,
                    dot: 3,
                    activeDot: { r: 5, fill: s.active },
                  })),
                  {
                    key: 'interaction_depth_avg',
                    name: t('metrics:average'),
                    color: AVERAGE_COLOR,
                    width: 1.5,
                    dash: '5 5',
                    curve: 'monotone' as const,
                    dot: 2,
                    activeDot: { r: 4 },
                  },
                ]}
                tooltip={(point) => {
                  const rows: SeriesRow[] = modelSeries.map((s) => ({
                    key: s.id,
                    name: s.id
                      ? getModelDisplayName(s.id, models)
                      : `${t('orchestration:sessionHistory.units.model_one')} ${s.i + 1}`,
                    color: s.color,
                    value: point[`interaction_depth_model${s.i}_raw`],
                  }));
                  rows.push({
                    key: 'avg',
                    name: t('metrics:average'),
                    color: AVERAGE_COLOR,
                    value: point.interaction_depth_raw,
                  });
                  return <ChartTooltipBox title={turnTitle(point.turn)} rows={rows} decimals={1} />;
                }}
              />
            </div>
          )}
          {display === 'charts' && hasDivergence && (
            <div data-testid="divergence-chart">
              <Caption text={t('metrics:convergenceDivergence')} tooltip={t('metrics:convergenceDivergenceTooltip')} />
              <ChartArea
                height={140}
                points={data.points}
                category="turn"
                legend
                yAxis={{ domain: [0, 1] }}
                series={[
                  {
                    key: 'divergence_adjusted',
                    name: t('metrics:divergenceAdjustedByUser'),
                    color: AVERAGE_COLOR,
                    width: 2,
                    dot: 3,
                    activeDot: { r: 5, fill: '#7a4f80' },
                  },
                ]}
                tooltip={(point) => (
                  <ChartTooltipBox
                    title={turnTitle(point.turn)}
                    rows={[
                      {
                        key: 'div',
                        name: t('metrics:divergenceAdjustedByUser'),
                        color: AVERAGE_COLOR,
                        value: point.divergence_adjusted,
                      },
                    ]}
                    decimals={2}
                  />
                )}
              />
            </div>
          )}
        </div>
      )}
    </div>
  );
}

// Its charts are costly to draw: a streamed answer does not redraw them unless the turns change.
export const AdaptiveMetricsChart = memo(AdaptiveMetricsChartImpl);
export default AdaptiveMetricsChart;
