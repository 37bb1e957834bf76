// The facts of the session line: turns, models, tokens and cost.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useStore } from 'zustand';
import { modelAliasLabel } from '@core/debate/modelAliases';
import { countDebateTurns } from '@core/debate/synthesisTurn';
import { getModelDisplayName } from '@core/models/catalogue';
import { formatMoney, formatNumber } from '@core/localeFormat';
import { sessionTotals } from '@core/session/metrics';
import type { CrossSession } from '@state/views/session/crossDialogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { ModelFacts, SessionFact } from '@ui/views/shared/SessionFacts';

export function CrossSessionFacts({ session }: { session: CrossSession }) {
  const { t, i18n } = useTranslation(['strategies']);
  const turns = useStore(session.store, (s) => s.turns);
  const storedTotals = useStore(session.store, (s) => s.storedTotals);
  const config = useStore(session.store, (s) => s.config);
  const slots = useStore(session.store, (s) => s.form.selectedModels);
  const metrics = useMemo(() => sessionTotals(turns, storedTotals), [turns, storedTotals]);
  const models = useSettingsStore((s) => s.models);
  const selected = config?.selectedModels ?? slots;
  const count = countDebateTurns(turns);
  const language = i18n.language || 'fr-FR';
  const format = (n: number | undefined) => formatNumber(n ?? 0, language);
  const modelLabels = selected.map((id) => `${modelAliasLabel(id, selected, t)} : ${getModelDisplayName(id, models)}`);
  return (
    <>
      <SessionFact>
        {t(`${session.variant.keys}.messages.sessionTurnsOnly`, {
          turns: format(count),
          count,
          turnsPlural: count > 1 ? 's' : '',
        })}
      </SessionFact>
      <ModelFacts labels={modelLabels} />
      <SessionFact>
        {format(metrics.tokens_total_cumulative)} tokens ({format(metrics.tokens_in_cumulative)} in /{' '}
        {format(metrics.tokens_out_cumulative)} out)
      </SessionFact>
      <SessionFact>{formatMoney(metrics.cost_eur_cumulative, language)}</SessionFact>
    </>
  );
}
