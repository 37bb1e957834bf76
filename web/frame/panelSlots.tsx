// The panels that other areas supply to the sidebars. Each slot is swapped for
// the real panel in one line when that panel lands.
import { useTranslation } from 'react-i18next';
import type { ReactNode } from 'react';

export interface HistoryPanelProps {
  selectedSessionId: string | null;
  onSelectSession: (sessionId: string | null) => void;
  onLoadSession: (sessionId: string) => void;
}

function PanelUnavailable({ children }: { children: ReactNode }) {
  return <p className="px-2 py-6 text-center text-xs text-muted-foreground">{children}</p>;
}

export { ApiKeysSection as ApiKeysPanelSlot } from '../models/panels/ApiKeysPanel';
export { ModelsSettingsPanel as ModelsPanelSlot } from '../models/panels/ModelsPanel';

export function HistoryPanelSlot(_props: HistoryPanelProps) {
  const { t } = useTranslation('common');
  return <PanelUnavailable>{t('common:leftSidebar.historyUnavailable')}</PanelUnavailable>;
}
