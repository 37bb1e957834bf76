// Binds one cross dialogue session to a mounted screen: creates it, follows the
// history's loaded session and the settings that the form reads.
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import type { CrossVariant } from '@core/debate/crossDialogue';
import { LOCAL_PROVIDER_ID } from '@core/models/catalogue';
import { createCrossSession, type CrossSession } from '@state/views/crossSession';
import { useSettingsStore } from '@state/settings/settingsStore';

export function useCrossSession(variant: CrossVariant, loadedSessionId: string | null): CrossSession {
  const [session] = useState(() => createCrossSession(variant));
  useEffect(() => () => session.dispose(), [session]);

  // A session chosen in the history is shown; none (after one was shown) clears the screen.
  useEffect(() => {
    if (loadedSessionId)
      session.loadSession(loadedSessionId).catch((error) => console.error(`${variant.tag} Load failed:`, error));
    else session.clearingReset();
  }, [loadedSessionId, session, variant.tag]);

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
  const analysisModelId = useStore(session.local, (s) => s.form.analysisModelId);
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

  // The view store's summary model and switch lead the form's.
  const storeSummary = useStore(session.store, (s) => s.summaryModelId);
  const storeEnable = useStore(session.store, (s) => s.enableSummary);
  useEffect(() => {
    if (storeSummary !== null) session.setForm({ summaryModelId: storeSummary });
  }, [storeSummary, session]);
  useEffect(() => {
    session.setForm({ enableSummary: storeEnable });
  }, [storeEnable, session]);

  return session;
}
