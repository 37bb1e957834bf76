// What reading an imported file yields, the same in the import worker and on the
// page thread: the checked session and the encoded restore that tells the service.
import { restoreRequest } from '@core/service/restoreRequest';
import type { SessionSnapshot } from '@core/sessions/types';
import { LEGACY_STRATEGY_ID, parseSnapshotBytes, prepareImportedSession, type PreparedImport } from './importSnapshot';

export interface ReadImport {
  prepared: PreparedImport;
  /** the restore's JSON body as UTF-8, or undefined when the service is not told */
  restoreBody?: Uint8Array<ArrayBuffer>;
}

export interface ImportJob {
  bytes: ArrayBuffer;
  id: string;
  now: number;
}

export type ImportReply = ReadImport | { error: { name: string; message: string } };

/** The strategy state an imported session gives the service: none when empty, and the service rebuilds one. */
export function stateToRestore(session: SessionSnapshot): Record<string, unknown> | undefined {
  const state = session.strategy_specific_state as Record<string, unknown> | undefined;
  return state && Object.keys(state).length > 0 ? state : undefined;
}

/** The restore of an imported session, encoded; the service knows no strategy "unknown": such a session is only kept. */
export function restoreBodyOf({ session }: PreparedImport): Uint8Array<ArrayBuffer> | undefined {
  if (session.strategyId === LEGACY_STRATEGY_ID) return undefined;
  const body = restoreRequest(session.id, session.strategyId, session.turns, stateToRestore(session));
  return new TextEncoder().encode(JSON.stringify(body));
}

/** A file's value as the session it becomes under `id`, with its restore. */
export function readImportData(data: unknown, id: string, now: Date): ReadImport {
  const prepared = prepareImportedSession(data, id, now);
  return { prepared, restoreBody: restoreBodyOf(prepared) };
}

export function readImportBytes(bytes: ArrayBuffer, id: string, now: Date): ReadImport {
  return readImportData(parseSnapshotBytes(new Uint8Array(bytes)), id, now);
}
