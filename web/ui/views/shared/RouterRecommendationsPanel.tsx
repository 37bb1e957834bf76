// The router's latest advice on the debate intensity, its history, and controls
// to follow or override it. Texts other than the translation keys are French.
import { History, Power, TrendingDown, TrendingUp } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { routerLevelColor, routerLevelFromDivergence, routerPillars } from '@core/debate/metricsCharts';
import type { RouterRecommendation } from '@core/service/types';
import { Icon, mergeClassNames } from '@ui/kit';

export interface RouterRecommendationsPanelProps {
  recommendations: readonly RouterRecommendation[];
  baseDivergence: number;
  currentDivergence: number;
  autoAdjustEnabled?: boolean;
  onToggleAutoAdjust?: (enabled: boolean) => void;
  onOverridePillar?: (level: number) => void;
  onResetToBase?: () => void;
}

const two = (v: number) => v.toFixed(2);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function LevelBadge({ level, children }: { level: number; children: string }) {
  const color = routerLevelColor(level);
  return (
    <span
      className="rounded px-1.5 py-0.5 text-[11px] font-semibold"
      style={{ color, backgroundColor: `${color}33`, border: `1px solid ${color}80` }}
      data-level={routerLevelFromDivergence(level)}
    >
      {children}
    </span>
  );
}

function Bar({ value, color }: { value: number; color: string }) {
  return (
    <div className="h-2 w-full rounded bg-muted">
      <div
        className="h-2 rounded"
        style={{ width: `${Math.max(0, Math.min(1, value)) * 100}%`, backgroundColor: color }}
      />
    </div>
  );
}

export function RouterRecommendationsPanel({
  recommendations,
  baseDivergence,
  currentDivergence,
  autoAdjustEnabled = true,
  onToggleAutoAdjust,
  onOverridePillar,
  onResetToBase,
}: RouterRecommendationsPanelProps) {
  const { t } = useTranslation(['common', 'orchestration']);
  if (!recommendations || recommendations.length === 0) return null;
  const last = recommendations[recommendations.length - 1];
  const level = num(last.recommended_level);
  const previous = num(last.previous_level);
  const change = level - previous;
  const differs = Math.abs(currentDivergence - level) > 0.01;
  const withControls = !!(onToggleAutoAdjust || onOverridePillar || onResetToBase);

  return (
    <div
      className="space-y-3 rounded-lg border border-[#8c8491] bg-white p-3 text-xs text-[#291934]"
      data-testid="router-recommendations-panel"
    >
      <div className="flex items-center gap-2 text-sm font-medium">
        <img src="/reasoning.svg" alt="" aria-hidden="true" className="h-4 w-4" />
        Ajustements Router
      </div>
      <div className="flex items-center gap-2">
        <span>Dernière recommandation</span>
        <LevelBadge level={level}>{routerLevelFromDivergence(level)}</LevelBadge>
      </div>
      <div className="flex items-center gap-2">
        <div className="flex-1">
          <div>
            Avant <span className="font-semibold">{two(previous)}</span>
          </div>
          <Bar value={previous} color="#93c5fd" />
        </div>
        <Icon role="arrowRight" className="h-4 w-4 shrink-0" />
        <div className="flex-1">
          <div>
            Recommandé <span className="font-semibold">{two(level)}</span>
          </div>
          <Bar value={level} color={routerLevelColor(level)} />
        </div>
      </div>
      {Math.abs(change) > 0.01 &&
        (change > 0 ? (
          <div className="flex items-center gap-1 text-orange-500" data-testid="router-change">
            <TrendingUp className="h-3.5 w-3.5" aria-hidden />
            Augmentation de {two(Math.abs(change))} (+{(Math.abs(change) * 100).toFixed(0)}%)
          </div>
        ) : (
          <div className="flex items-center gap-1 text-blue-500" data-testid="router-change">
            <TrendingDown className="h-3.5 w-3.5" aria-hidden />
            Diminution de {two(Math.abs(change))} (-{(Math.abs(change) * 100).toFixed(0)}%)
          </div>
        ))}
      <div>
        <div className="flex items-center gap-1 font-medium">
          Justification
          <Icon role="information" className="h-3 w-3" />
        </div>
        <p className="mt-1 whitespace-pre-wrap">
          {last.reasoning ? last.reasoning : t('common:router.noJustification')}
        </p>
      </div>
      {recommendations.length > 1 && (
        <div>
          <div className="flex items-center gap-1 font-medium">
            <History className="h-3.5 w-3.5" aria-hidden />
            Historique ({recommendations.length} recommandations)
          </div>
          <ul className="mt-1 max-h-[8rem] space-y-1 overflow-y-auto">
            {recommendations
              .slice(-5)
              .reverse()
              .map((r, i) => (
                <li key={`${r.turn_index}-${i}`} className="flex items-center gap-1.5">
                  <span>{t('orchestration:turnList.labels.turnNumber', { index: r.turn_index })}</span>
                  <span>{two(num(r.previous_level))}</span>
                  <Icon role="arrowRight" className="h-3 w-3" />
                  <LevelBadge level={num(r.recommended_level)}>{two(num(r.recommended_level))}</LevelBadge>
                </li>
              ))}
          </ul>
        </div>
      )}
      {differs && (
        <div data-testid="router-current">
          Divergence actuelle: {two(currentDivergence)} ({routerLevelFromDivergence(currentDivergence)})
          {currentDivergence !== level && <span className="ml-1 text-orange-500">(diffère de la recommandation)</span>}
        </div>
      )}
      {withControls && (
        <div className="space-y-1.5">
          <div className="font-medium">Contrôles</div>
          {onToggleAutoAdjust && (
            <button
              type="button"
              className="flex items-center gap-1.5 rounded border border-border px-2 py-1"
              onClick={() => onToggleAutoAdjust(!autoAdjustEnabled)}
            >
              <Power className={mergeClassNames('h-3.5 w-3.5', autoAdjustEnabled && 'text-green-500')} aria-hidden />
              Ajustement automatique: {t(autoAdjustEnabled ? 'common:labels.enabled' : 'common:labels.disabled')}
            </button>
          )}
          {onResetToBase && Math.abs(currentDivergence - baseDivergence) > 0.01 && (
            <button
              type="button"
              className="block rounded border border-border px-2 py-1"
              onClick={() => onResetToBase()}
            >
              Réinitialiser à {two(baseDivergence)} ({routerLevelFromDivergence(baseDivergence)})
            </button>
          )}
          {onOverridePillar && (
            <div className="flex flex-wrap items-center gap-1">
              <span>Forcer un palier:</span>
              {routerPillars.map((pillar) => (
                <button
                  key={pillar}
                  type="button"
                  aria-pressed={pillar === currentDivergence}
                  className={mergeClassNames(
                    'rounded border border-border px-2 py-0.5',
                    pillar === currentDivergence && 'bg-[#291934] text-[#f8f9f4]',
                  )}
                  onClick={() => onOverridePillar(pillar)}
                >
                  {pillar}
                </button>
              ))}
            </div>
          )}
        </div>
      )}
    </div>
  );
}

export default RouterRecommendationsPanel;
