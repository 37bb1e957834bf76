import { KeyRound, Boxes, Languages } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { LanguagePanel } from './LanguagePanel';
import type { SettingsTab } from './settingsRequest';
import { ApiKeysSection } from '@ui/settings/ApiKeysPanel';
import { ModelsSettingsPanel } from '@ui/settings/ModelsPanel';
import { Button, Icon, ScrollArea, Tabs, TabsContent, TabsList, TabsTrigger, Tooltip } from '@ui/kit';

export type RightSidebarTab = SettingsTab;

// Each tab as wide as its label, on one line, so that longer translations still fit.
const tabClassName = 'flex-auto gap-1 px-1.5 whitespace-nowrap';

export function RightSidebar({
  onClose,
  initialTab = 'language',
}: {
  onClose: () => void;
  initialTab?: RightSidebarTab;
}) {
  const { t } = useTranslation('common');
  const [tab, setTab] = useState<RightSidebarTab>(initialTab);
  return (
    <aside data-testid="right-sidebar" className="flex w-[360px] shrink-0 flex-col border-l border-border bg-[#f5f6f4]">
      <Tabs value={tab} onValueChange={(v) => setTab(v as RightSidebarTab)} className="flex min-h-0 flex-1 flex-col">
        <div className="flex h-10 shrink-0 items-center gap-2 border-b border-border px-2">
          <TabsList className="flex-1 rounded-md bg-muted/60 p-0.5">
            <TabsTrigger value="language" className={tabClassName}>
              <Languages className="h-3.5 w-3.5" aria-hidden />
              {t('common:rightSidebar.tabs.language')}
            </TabsTrigger>
            <TabsTrigger value="api-keys" className={tabClassName}>
              <KeyRound className="h-3.5 w-3.5" aria-hidden />
              {t('common:rightSidebar.tabs.apiKeys')}
            </TabsTrigger>
            <TabsTrigger value="models" className={tabClassName}>
              <Boxes className="h-3.5 w-3.5" aria-hidden />
              {t('common:rightSidebar.tabs.models')}
            </TabsTrigger>
          </TabsList>
          <Tooltip side="left" variant="header" compact content={t('common:actions.close')}>
            <Button
              variant="ghost"
              size="icon"
              className="h-8 w-8"
              aria-label={t('common:actions.close')}
              onClick={onClose}
            >
              <Icon role="close" className="h-4 w-4" />
            </Button>
          </Tooltip>
        </div>
        <TabsContent value="language" className="min-h-0 flex-1 overflow-auto">
          <LanguagePanel />
        </TabsContent>
        <TabsContent value="api-keys" className="flex min-h-0 flex-1 flex-col">
          <ScrollArea className="flex-1 p-4">
            <ApiKeysSection />
          </ScrollArea>
        </TabsContent>
        <TabsContent value="models" className="flex min-h-0 flex-1 flex-col">
          <ScrollArea className="flex-1 px-4 pt-2 pb-4">
            <ModelsSettingsPanel />
          </ScrollArea>
        </TabsContent>
      </Tabs>
    </aside>
  );
}
