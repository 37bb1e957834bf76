import { turnData } from '@core/sessions/turnData';
import type { SessionSnapshot } from '@core/sessions/types';
import { normalizeError } from './errors';
import { callService, EncodedJson, serviceHttp } from './http';
import { restoreRequest } from './restoreRequest';
import { turnsFrom as snapshotTurnsFrom } from './snapshotMirror';
import type { RestoreSessionRequest, RestoreSessionResponse, StrategySpecificState, Turn } from './types';

export const SESSION_CALL_TIMEOUT_MS = 90_000;

export async function restoreSession(
  sessionId: string,
  strategyId: string,
  turns: Turn[],
  strategySpecificState?: StrategySpecificState | null,
): Promise<RestoreSessionResponse> {
  console.log('[apiClient] restoreSession', sessionId, strategyId, `${turns.length} turn(s)`);
  return postRestore(restoreRequest(sessionId, strategyId, turns, strategySpecificState));
}

/** A restore whose body was built and encoded elsewhere (a worker), so that the page does not serialize it. */
export async function restoreEncodedSession(body: EncodedJson): Promise<RestoreSessionResponse> {
  console.log('[apiClient] restoreSession', `${body.bytes.byteLength} bytes`);
  return postRestore(body);
}

function postRestore(body: RestoreSessionRequest | EncodedJson): Promise<RestoreSessionResponse> {
  return callService<RestoreSessionResponse>({
    method: 'POST',
    path: '/orchestrator/restore-session',
    body,
    timeoutMs: SESSION_CALL_TIMEOUT_MS,
    context: 'orchestration',
  });
}

export const backendApi = {
  /**
   * Mirrors a saved snapshot on the service; with `turnsFrom`, the snapshot's
   * turns are those from that position on, after the ones the service holds.
   * Rejects with the request object's error (its `response` when there was one).
   */
  async saveSessionSnapshot(
    sessionId: string,
    snapshot: SessionSnapshot | EncodedJson,
    turnsFrom?: number,
  ): Promise<unknown> {
    const query = turnsFrom === undefined ? '' : `?turns_from=${turnsFrom}`;
    try {
      const response = await serviceHttp.post(`/sessions/${encodeURIComponent(sessionId)}/snapshot${query}`, snapshot);
      return response.data;
    } catch (error) {
      const status = (error as { response?: { status?: number } }).response?.status;
      console.warn('[apiClient] saveSessionSnapshot failed:', sessionId, status ?? normalizeError(error).rawMessage);
      throw error;
    }
  },
};

/**
 * Mirrors a saved snapshot's turns from `from` on (all without it). Its JSON is
 * made by the turn worker where it runs: encoding a long session holds a thread.
 */
export async function mirrorSnapshotFrom(
  sessionId: string,
  snapshot: SessionSnapshot,
  from?: number,
): Promise<unknown> {
  const encoded = await turnData.encode(sessionId, snapshot, from);
  const body = encoded ? new EncodedJson(encoded.bytes, encoded.digest) : snapshotTurnsFrom(snapshot, from);
  return backendApi.saveSessionSnapshot(sessionId, body, from);
}
