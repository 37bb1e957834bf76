// Marks shown next to a model (web access, reasoning, warning, locked temperature) and its tooltip.
import { AlertCircle, Info } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Icon, Tooltip } from '@ui/kit';
import { getModelDisplayNameUnique, getModelWarning, type ModelEntry } from '@core/models/catalogue';
import { formatPricePer1k, getModelPricing } from '@core/models/pricing';

export function ReasoningIcon({ label }: { label: string }) {
  return (
    <span
      role="img"
      aria-label={label}
      className="inline-block h-3 w-3 shrink-0 bg-current"
      style={{
        maskImage: 'url(/reasoning.svg)',
        WebkitMaskImage: 'url(/reasoning.svg)',
        maskSize: 'contain',
        WebkitMaskSize: 'contain',
        maskRepeat: 'no-repeat',
      }}
    />
  );
}

export function WebAccessIcon({ label }: { label: string }) {
  return <Icon role="globe" aria-label={label} className="h-3 w-3 shrink-0" />;
}

export function WarningIcon() {
  return <Info aria-hidden className="h-3 w-3 shrink-0 text-orange-500" />;
}

export function KeyMissingIcon() {
  return <AlertCircle aria-hidden className="h-3.5 w-3.5 shrink-0 text-[#b45309]" />;
}

export function WarningBlock({ modelId }: { modelId: string }) {
  const { t } = useTranslation('common');
  const warning = getModelWarning(modelId);
  if (!warning) return null;
  return (
    <div className="mt-1 max-w-[220px] border-t border-white/30 pt-1">
      {'⚠️ '}
      {t(warning.key, { defaultValue: warning.text })}
    </div>
  );
}

export function PriceLines({ model }: { model: Pick<ModelEntry, 'id' | 'provider'> }) {
  const { i18n } = useTranslation();
  const language = i18n.language || 'fr-FR';
  const pricing = getModelPricing(model.id, model.provider);
  return (
    <div className="mt-1 border-t border-white/30 pt-1">
      <div>
        in : <span className="font-mono">{formatPricePer1k(pricing.costPerTokenIn, language)}</span>
      </div>
      <div>
        out : <span className="font-mono">{formatPricePer1k(pricing.costPerTokenOut, language)}</span>
      </div>
    </div>
  );
}

export function ModelTooltipContent({
  model,
  models,
  webLine,
  reasoningLine,
}: {
  model: ModelEntry;
  models: readonly ModelEntry[];
  webLine: boolean;
  reasoningLine: boolean;
}) {
  const { t } = useTranslation('common');
  return (
    <div>
      <div className="font-semibold">{getModelDisplayNameUnique(model.id, models)}</div>
      {webLine && <div>{t('common:modelWebAccess.tooltip')}</div>}
      {reasoningLine && <div>{t('common:modelReasoning.tooltip')}</div>}
      <PriceLines model={model} />
      <WarningBlock modelId={model.id} />
    </div>
  );
}

/** Badge on a model whose temperature the provider imposes. */
export function TemperatureLockBadge({ value }: { value: number }) {
  const { t } = useTranslation('common');
  return (
    <Tooltip content={t('common:modelTemperatureLock.tooltip', { value })} variant="header" side="top">
      <span className="inline-flex cursor-help items-center gap-0.5 rounded border border-[#291934]/30 bg-[#f5f5f3] px-1 text-[9px] text-[#291934]">
        <Icon role="lock" className="h-2.5 w-2.5" />
        {t('common:modelTemperatureLock.badge')}
      </span>
    </Tooltip>
  );
}
