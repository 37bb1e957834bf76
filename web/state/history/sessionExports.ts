// Exports of a stored session, reading the stores at the moment of the call.
import { currentLanguage, getStrategyLabel, i18n } from '@i18n';
import { writeClipboardText } from '@core/clipboard';
import { buildSessionDocx } from '@core/exports/docx';
import { downloadJson, downloadMarkdown, offerDownload } from '@core/exports/download';
import { buildExportFileName, snapshotFileName } from '@core/exports/fileNames';
import { exportSessionMarkdown, type SessionExportInput } from '@core/exports/markdown';
import {
  buildAnalysisExport,
  buildSnapshotExport,
  reconcileExportTurns,
  snapshotWithTurns,
  withPerModelTotals,
  type ExportTurns,
  type SessionAnalysisExport,
  type SessionSnapshotExport,
} from '@core/exports/snapshot';
import type { Turn } from '@core/service/types';
import { sessionStorageAdapter } from '@core/sessions/sessionStorageAdapter';
import type { SessionSnapshot, SynthesisRecord } from '@core/sessions/types';
import { isSynthesisPseudoTurn } from '@core/debate/synthesisTurn';
import { useMetricsStore } from '@state/sessions/useMetricsStore';
import { useOrchestrationStore } from '@state/sessions/useOrchestrationStore';
import { useSessionStore } from '@state/sessions/useSessionStore';

const TAG = '[SessionExport]';

function memoryTurns(sessionId: string): Turn[] {
  try {
    const turns = useOrchestrationStore.getState().getSessionTurns(sessionId);
    return Array.isArray(turns) ? turns : [];
  } catch (error) {
    console.warn(`${TAG} In-memory turns unavailable:`, error);
    return [];
  }
}

async function storedSnapshot(sessionId: string): Promise<SessionSnapshot | null> {
  try {
    return await sessionStorageAdapter.loadSnapshot(sessionId);
  } catch (error) {
    console.warn(`${TAG} Stored snapshot unavailable:`, sessionId, error);
    return null;
  }
}

/** The turns an export works from; never rejects. */
export async function loadTurnsForExport(sessionId: string): Promise<ExportTurns> {
  try {
    const entry = useSessionStore.getState().getSession(sessionId);
    const hasTurns = Array.isArray(entry?.turns) && entry.turns.length > 0;
    const stored = hasTurns ? null : await storedSnapshot(sessionId);
    return reconcileExportTurns(entry, stored, memoryTurns(sessionId));
  } catch (error) {
    console.warn(`${TAG} Turns for export not found:`, sessionId, error);
    return { turns: [], source: 'none' };
  }
}

export async function exportSessionSnapshot(
  sessionId: string,
  now: Date = new Date(),
): Promise<SessionSnapshotExport | null> {
  const snapshot = (await storedSnapshot(sessionId)) ?? useSessionStore.getState().getSession(sessionId);
  if (!snapshot) {
    console.warn(`${TAG} Session not found`, sessionId);
    return null;
  }
  return buildSnapshotExport(snapshot, memoryTurns(sessionId), now);
}

export async function downloadSessionSnapshot(sessionId: string): Promise<boolean> {
  const now = new Date();
  const record = await exportSessionSnapshot(sessionId, now);
  if (!record) return false;
  downloadJson(record, snapshotFileName(sessionId, now));
  return true;
}

export async function exportSessionForAnalysis(sessionId: string): Promise<SessionAnalysisExport | null> {
  let entry = useSessionStore.getState().getSession(sessionId);
  if (entry && (!Array.isArray(entry.turns) || entry.turns.length === 0) && entry.turnCount > 0) {
    const full = await storedSnapshot(sessionId);
    if (full && Array.isArray(full.turns) && full.turns.length > 0) entry = full;
  }
  const record = buildAnalysisExport(entry, new Date());
  if (!record) console.warn(`${TAG} No analysis export for this session`, sessionId, entry?.strategyId);
  return record;
}

/** Call it inside the click: the clipboard write starts before the session is read. */
export function copySessionToClipboard(sessionId: string): Promise<boolean> {
  const text = exportSessionForAnalysis(sessionId).then((record) => {
    if (!record) console.error(`${TAG} Export failure`, sessionId);
    return record ? JSON.stringify(record, null, 2) : null;
  });
  return writeClipboardText(text);
}

/** What the Markdown and Word exports read: the given turns and the stores' entries of the session. */
export function exportInput(
  sessionId: string,
  turns: Turn[],
  syntheses: SynthesisRecord[],
  now: Date,
): SessionExportInput {
  let session = useSessionStore.getState().getSession(sessionId);
  // Turns newer than the stored entry come with totals of their own.
  const debateTurns = turns.filter((t) => !isSynthesisPseudoTurn(t)).length;
  if (session && debateTurns > (session.turnCount ?? 0)) {
    session = snapshotWithTurns({ ...session, syntheses: syntheses.length > 0 ? syntheses : session.syntheses }, turns);
  } else if (session) {
    session = withPerModelTotals(session, turns);
  }
  return {
    sessionId,
    turns,
    syntheses,
    session,
    metrics: useMetricsStore.getState().getSession(sessionId),
    language: currentLanguage(),
    t: (key, options) => i18n.t(key, options ?? {}) as string,
    strategyLabel: (id) => getStrategyLabel(id, id),
    now,
  };
}

export function exportSessionToMarkdown(
  sessionId: string,
  turns: Turn[],
  syntheses: SynthesisRecord[] = [],
  now = new Date(),
): string {
  return exportSessionMarkdown(exportInput(sessionId, turns, syntheses, now));
}

/** Builds the Markdown text and offers it under the default export name. */
export function downloadSessionMarkdown(sessionId: string, turns: Turn[], syntheses: SynthesisRecord[] = []): void {
  const now = new Date();
  downloadMarkdown(
    exportSessionToMarkdown(sessionId, turns, syntheses, now),
    buildExportFileName('quillastro_session', 'md', now),
  );
}

export async function exportSessionToDocx(
  sessionId: string,
  turns: Turn[],
  syntheses: SynthesisRecord[] = [],
): Promise<void> {
  const now = new Date();
  const blob = await buildSessionDocx(exportInput(sessionId, turns, syntheses, now));
  offerDownload(blob, buildExportFileName('quillastro_session', 'docx', now));
}
