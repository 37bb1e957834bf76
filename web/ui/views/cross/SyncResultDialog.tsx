// The result of a model list sync, one provider per line.
import { useTranslation } from 'react-i18next';
import type { CrossSession } from '@state/views/session/crossDialogue';
import { CrossDialog } from './CrossDialog';

export function SyncResultDialog({
  session,
  text,
  onClose,
}: {
  session: CrossSession;
  text: string;
  onClose: () => void;
}) {
  const { t } = useTranslation(['strategies', 'common']);
  const adaptive = session.variant.id === 'adaptive';
  const errorWord = t('common:error');
  return (
    <CrossDialog
      title={adaptive ? t('strategies:crossDialogue.view.messages.validationResult') : 'Résultat de la validation'}
      closeLabel={adaptive ? t('strategies:crossDialogue.view.tooltips.close') : t('common:actions.close')}
      onClose={onClose}
      testId="cross-sync-dialog"
    >
      <ul className="flex flex-col gap-1 text-sm">
        {text.split(' • ').map((line, i) => (
          <li key={i} className={errorWord && line.includes(errorWord) ? 'text-red-600' : 'text-muted-foreground'}>
            {line}
          </li>
        ))}
      </ul>
    </CrossDialog>
  );
}
