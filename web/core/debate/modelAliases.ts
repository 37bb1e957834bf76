// Aliases under which models see one another when anonymisation is on.
import { getModelDisplayName, type ModelEntry } from '@core/models/catalogue';

export type ModelAliasMap = Record<string, string>;

export type TranslateFn = (key: string, options?: Record<string, unknown>) => string;

const aliasLetters = ['A', 'B', 'C', 'D', 'E', 'F'] as const;

/** Sent to the service; these texts are French in every interface language. */
export function buildModelAliasMap(selectedModels: readonly string[]): ModelAliasMap {
  const map: ModelAliasMap = {};
  selectedModels.forEach((id, position) => {
    map[id] = position < aliasLetters.length ? `Modèle ${aliasLetters[position]}` : `Modèle ${position + 1}`;
  });
  return map;
}

export function modelAliasLabel(modelId: string, selectedModels: readonly string[], translate: TranslateFn): string {
  const position = selectedModels.indexOf(modelId);
  if (position < 0) return '';
  if (position < aliasLetters.length) {
    return translate('strategies:crossDialogue.turnCard.modelAlias', { letter: aliasLetters[position] });
  }
  return translate('strategies:crossDialogue.turnCard.modelAliasNumber', { number: position + 1 });
}

export function anonymizedModelAlias(
  modelId: string,
  selectedModels: readonly string[],
  anonymised: boolean,
  translate: TranslateFn,
): string | undefined {
  if (!anonymised) return undefined;
  return modelAliasLabel(modelId, selectedModels, translate) || undefined;
}

export function modelLabelWithAlias(
  modelId: string,
  selectedModels: readonly string[],
  anonymised: boolean,
  models: readonly ModelEntry[] | null | undefined,
  translate: TranslateFn,
): string {
  const name = getModelDisplayName(modelId, models);
  const alias = anonymizedModelAlias(modelId, selectedModels, anonymised, translate);
  return alias ? `${alias}: ${name}` : name;
}
