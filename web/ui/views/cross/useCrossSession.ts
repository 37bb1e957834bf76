// Binds one cross dialogue session to a mounted screen: the engine with the cross
// adapter, the settings its form follows.
import { useEffect, useRef } from 'react';
import { useStore } from 'zustand';
import type { CrossVariant } from '@core/debate/crossDialogue';
import { LOCAL_PROVIDER_ID } from '@core/models/catalogue';
import { useSettingsStore } from '@state/settings/settingsStore';
import { createCrossSession, type CrossSession } from '@state/views/session/crossDialogue';
import { useDebateSession } from '@ui/views/shared/useDebateSession';

export function useCrossSession(variant: CrossVariant, loadedSessionId: string | null): CrossSession {
  const session = useDebateSession((deps) => createCrossSession(variant, deps), loadedSessionId, variant.tag);

  // The slots follow the settings' saved pair whenever it changes.
  const savedPair = useSettingsStore((s) => s.selectedOrchestrationModels);
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    session.setForm({ selectedModels: savedPair.slice(0, 2) });
  }, [savedPair, session]);

  // The analysis model default once the catalogue is loaded and none is chosen.
  const models = useSettingsStore((s) => s.models);
  const defaultAnalysisModel = useSettingsStore((s) => s.defaultSynthesisModelId);
  const analysisModelId = useStore(session.store, (s) => s.form.analysisModelId);
  useEffect(() => {
    if (analysisModelId || models.length === 0) return;
    const enabled = models.filter((m) => m.enabled);
    let chosen: string | undefined;
    if (variant.id === 'plain') {
      chosen = enabled.find((m) => m.provider !== LOCAL_PROVIDER_ID)?.id;
    } else {
      const analysisModels = enabled.filter((m) => m.modelType !== 'dialogue');
      chosen = defaultAnalysisModel
        ? analysisModels.find((m) => m.id === defaultAnalysisModel)?.id
        : analysisModels.find((m) => m.provider !== LOCAL_PROVIDER_ID)?.id;
    }
    if (chosen) session.setForm({ analysisModelId: chosen });
  }, [analysisModelId, models, defaultAnalysisModel, session, variant.id]);

  return session;
}
