// The notice shown when a loaded session names models that were retired.
import { deprecatedModelReplacements } from '@core/models/catalogue';

export interface DeprecatedModel {
  modelId: string;
  replacedBy: string | null;
}

export function findDeprecatedModels(modelIds: readonly unknown[] | null | undefined): DeprecatedModel[] {
  if (!Array.isArray(modelIds)) return [];
  return modelIds
    .filter((id): id is string => typeof id === 'string' && Object.hasOwn(deprecatedModelReplacements, id))
    .map((modelId) => ({ modelId, replacedBy: deprecatedModelReplacements[modelId] ?? null }));
}

export function formatDeprecatedModelsNotice(models: readonly DeprecatedModel[]): string {
  if (models.length === 0) return '';
  return [
    '⚠️  Cette session utilise des modèles dépréciés :',
    '',
    ...models.map((m) =>
      m.replacedBy
        ? `• ${m.modelId}  →  remplacé automatiquement par  ${m.replacedBy}`
        : `• ${m.modelId}  →  retiré (aucun remplacement automatique disponible)`,
    ),
    '',
    'La session sera chargée normalement.',
    'Lors de la poursuite, les modèles listés ci-dessus seront substitués automatiquement par leurs équivalents actuels.',
  ].join('\n');
}
