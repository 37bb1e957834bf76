// Model drop-down grouped by provider and ordered by price, with the model marks.
import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { Icon, Tooltip, mergeClassNames, useFloatingPlacement } from '@ui/kit';
import {
  getModelDisplayName,
  getModelWarning,
  isReasoningModel,
  isWebAccessModel,
  type ModelEntry,
} from '@core/models/catalogue';
import { getProviderLabel, groupByProvider, sortByAverageCost } from '@core/models/pricing';
import { useSettingsStore } from '@state/settings/settingsStore';
import { openSettingsTab } from '@ui/frame/settingsRequest';
import { KeyMissingIcon, ModelTooltipContent, ReasoningIcon, WarningIcon, WebAccessIcon } from './ModelMarks';

export interface ModelPickerProps {
  models: readonly ModelEntry[];
  value: string | null | undefined;
  onValueChange: (modelId: string) => void;
  placeholder?: string;
  disabled?: boolean;
  showWebBadge?: boolean;
  showReasoningBadge?: boolean;
  showRoleBadge?: boolean;
  roleLabel?: string;
  excludedModelIds?: readonly string[];
  includeOllama?: boolean;
  titleApiKeyRequired?: (providerLabel: string) => string;
  getModelLabel?: (modelId: string) => string;
  className?: string;
  size?: 'default' | 'lg';
}

export function ModelPicker({
  models,
  value,
  onValueChange,
  placeholder = 'Sélectionner un modèle...',
  disabled = false,
  showWebBadge = false,
  showReasoningBadge = true,
  showRoleBadge = false,
  roleLabel,
  excludedModelIds = [],
  includeOllama = true,
  titleApiKeyRequired,
  getModelLabel,
  className = '',
  size = 'default',
}: ModelPickerProps) {
  const { t } = useTranslation('common');
  const apiKeys = useSettingsStore((s) => s.apiKeys);
  const [open, setOpen] = useState(false);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const position = useFloatingPlacement(open, triggerRef);
  const listRef = useRef<HTMLDivElement>(null);

  const labelOf = (id: string) => (getModelLabel ? getModelLabel(id) : getModelDisplayName(id, models));
  const usable = (provider: string) => provider === 'ollama' || Boolean(apiKeys[provider]);

  const groups = useMemo(() => {
    const offered = models.filter(
      (m) => m.enabled !== false && !excludedModelIds.includes(m.id) && (includeOllama || m.provider !== 'ollama'),
    );
    return groupByProvider(offered).map(([provider, group]) => [provider, sortByAverageCost(group)] as const);
  }, [models, excludedModelIds, includeOllama]);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (triggerRef.current?.contains(target) || listRef.current?.contains(target)) return;
      setOpen(false);
    };
    document.addEventListener('mousedown', onPointerDown);
    return () => document.removeEventListener('mousedown', onPointerDown);
  }, [open]);

  const chosen = value ? models.find((m) => m.id === value) : undefined;
  const triggerText = value ? labelOf(value) : '';

  return (
    <div className={mergeClassNames('relative w-full', className)}>
      <button
        ref={triggerRef}
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => !disabled && setOpen((o) => !o)}
        className={mergeClassNames(
          'flex w-full items-center justify-between gap-2 rounded-md bg-white px-3 text-left text-sm',
          size === 'lg' ? 'min-h-11 border-2 border-border py-1.5' : 'min-h-10 border border-border py-1.5',
          disabled ? 'cursor-not-allowed opacity-50' : 'cursor-pointer',
        )}
      >
        {/* A model's name wraps in a narrow picker: it is never cut. */}
        <span className={mergeClassNames('min-w-0 [overflow-wrap:anywhere]', !triggerText && 'text-muted-foreground')}>
          {triggerText || placeholder}
        </span>
        <Icon
          role="chevronDown"
          className={mergeClassNames('h-4 w-4 shrink-0 transition-transform', open && 'rotate-180')}
        />
      </button>
      {open &&
        createPortal(
          <div
            ref={listRef}
            role="listbox"
            style={{ position: 'fixed', zIndex: 9999, ...(position ?? { visibility: 'hidden' }) }}
            className="overflow-y-auto rounded-md border border-border bg-white py-1 shadow-lg"
          >
            {!groups.some(([provider]) => usable(provider)) && (
              // Nothing can run yet: say why and lead to the keys, rather than an empty list.
              <div
                className="flex flex-col items-start gap-2 px-3 py-2 text-xs text-[#291934]"
                data-testid="model-picker-no-model"
              >
                <span>{t('common:modelSelection.noModelEnabled')}</span>
                <button
                  type="button"
                  className="rounded border border-border px-2 py-1 hover:bg-[#e8e6ea]"
                  onClick={() => {
                    setOpen(false);
                    openSettingsTab('api-keys');
                  }}
                >
                  {t('common:modelSelection.openApiKeys')}
                </button>
              </div>
            )}
            {groups.map(([provider, group]) => {
              const providerUsable = usable(provider);
              const providerLabel = getProviderLabel(provider);
              return (
                <div key={provider} role="group" aria-label={providerLabel}>
                  <div className="px-3 pt-2 pb-1 text-xs font-bold text-[#291934]">
                    {providerLabel} ({group.length})
                  </div>
                  {group.map((model) => {
                    const selected = model.id === chosen?.id;
                    const web = showWebBadge && isWebAccessModel(model.id, model.provider);
                    const reasoning = showReasoningBadge && isReasoningModel(model.id);
                    return (
                      <Tooltip
                        key={model.id}
                        side="top"
                        delay={200}
                        className="block w-full"
                        content={
                          <ModelTooltipContent model={model} models={models} webLine={web} reasoningLine={reasoning} />
                        }
                      >
                        <button
                          type="button"
                          role="option"
                          aria-selected={selected}
                          aria-disabled={!providerUsable}
                          data-model-id={model.id}
                          title={
                            !providerUsable && titleApiKeyRequired ? titleApiKeyRequired(providerLabel) : undefined
                          }
                          onClick={() => {
                            if (!providerUsable) return;
                            onValueChange(model.id);
                            setOpen(false);
                          }}
                          className={mergeClassNames(
                            'flex w-full items-center gap-1.5 py-1.5 pr-3 pl-5 text-left text-sm text-[#291934]',
                            selected && 'bg-[#e0dee1]',
                            providerUsable ? 'cursor-pointer' : 'cursor-not-allowed opacity-60',
                            providerUsable && !selected && 'hover:bg-[#e8e6ea]',
                          )}
                        >
                          <span className="min-w-0 flex-1 [overflow-wrap:anywhere]">{labelOf(model.id)}</span>
                          {web && <WebAccessIcon label={t('common:modelWebAccess.badge')} />}
                          {reasoning && <ReasoningIcon label={t('common:modelReasoning.badge')} />}
                          {showRoleBadge && roleLabel && selected && (
                            <span className="inline-flex h-4 items-center rounded border border-[#291934] px-1 text-[9px] font-semibold text-[#291934]">
                              {roleLabel}
                            </span>
                          )}
                          {getModelWarning(model.id) && <WarningIcon />}
                          {!providerUsable && <KeyMissingIcon />}
                        </button>
                      </Tooltip>
                    );
                  })}
                </div>
              );
            })}
          </div>,
          document.body,
        )}
    </div>
  );
}
