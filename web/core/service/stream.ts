import i18next from 'i18next';
import { getApiBaseUrl, getServiceOrigin } from './address';
import {
  type NormalizedError,
  isNormalizedError,
  networkError,
  normalizeError,
  normalizedErrorToText,
  parseBackendErrorDetail,
} from './errors';
import { turnData } from '@core/sessions/turnData';
import type { EventRecord, LineOutcome } from './eventLines';
import { previewText } from './logging';
import { fetchService, forgetServiceProof } from './trust';
import type {
  OrchestratorResult,
  RunRequest,
  StreamedFallback,
  StreamedModelError,
  StreamedModelResponse,
} from './types';

/** Time-out of a non-streamed run; the views also use it as the lifetime of a provisional turn. */
export const ORCHESTRATION_RUN_TIMEOUT_MS = 360_000;

/** The stream's headers must arrive within this time; the body itself has no limit. */
export const STREAM_HEADERS_TIMEOUT_MS = 30_000;

export const STREAM_ENDED_UNEXPECTEDLY = "Le stream s'est terminé de manière inattendue";
const STREAM_HEADERS_TIMED_OUT = 'Délai dépassé : le backend n’a envoyé aucune réponse en 30 s';

export type ModelResponseCallback = (response: StreamedModelResponse) => void;
export type CompleteCallback = (result: OrchestratorResult | null) => void;
/** Receives the JSON text of a `NormalizedError` (context "orchestration"). */
export type StreamErrorCallback = (errorText: string) => void;
export type ModelErrorCallback = (error: StreamedModelError) => void;
export type FallbackCallback = (fallback: StreamedFallback) => void;

function text(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback;
}

function toModelResponse(event: EventRecord): StreamedModelResponse {
  const response: StreamedModelResponse = {
    model_id: text(event.model_id, 'unknown'),
    response_text: text(event.response_text, ''),
    tokens_in: event.tokens_in as number | undefined,
    tokens_out: event.tokens_out as number | undefined,
    latency_ms: event.latency_ms as number | undefined,
    cost_eur: typeof event.cost_eur === 'number' ? event.cost_eur : 0,
  };
  if (typeof event.reasoning === 'string' && event.reasoning) response.reasoning = event.reasoning;
  if (event.output_limit_reached === true) response.output_limit_reached = true;
  return response;
}

function toModelError(event: EventRecord): StreamedModelError {
  return {
    model_id: text(event.model_id, 'unknown'),
    error_type: text(event.error_type, 'UnknownError'),
    error_message: text(event.error_message, 'UNKNOWN_ERROR'),
    index: typeof event.index === 'number' ? event.index : 0,
    is_quota_error: (event.is_quota_error as boolean | undefined) ?? false,
  };
}

function toFallback(event: EventRecord): StreamedFallback {
  return {
    provider: text(event.provider, 'unknown'),
    from_model: event.from_model as string | undefined,
    to_model: event.to_model as string | undefined,
    reason: event.reason as string | undefined,
    attempt: typeof event.attempt === 'number' ? event.attempt : 1,
  };
}

function completeResult(event: EventRecord): OrchestratorResult | null {
  if (event.result && typeof event.result === 'object') return event.result as OrchestratorResult;
  // Accept a result sent flat in the event itself.
  if ('turn' in event || 'output_payload' in event) {
    const { type: _type, ...result } = event;
    return result as OrchestratorResult;
  }
  return null;
}

/**
 * Posts one run request and reads the service's event stream. Exactly one of
 * onComplete and onError is called, once; onError always receives the JSON
 * text of a `NormalizedError` with context "orchestration". The returned
 * promise settles when the stream is over and never rejects.
 */
export async function runOrchestrationStream(
  request: RunRequest,
  onModelResponse: ModelResponseCallback,
  onComplete: CompleteCallback,
  onError: StreamErrorCallback,
  onModelError?: ModelErrorCallback,
  onFallback?: FallbackCallback,
): Promise<void> {
  const url = `${getApiBaseUrl()}/orchestrator/run/stream`;
  let settled = false;

  // A throwing callback is the caller's fault; it must not turn a success
  // into a failure or stop the reader.
  const call = (name: string, fn: () => void) => {
    try {
      fn();
    } catch (error) {
      console.error(`[SSE] ${name} callback threw:`, error instanceof Error ? error.message : error);
    }
  };
  const fail = (error: unknown, status?: number) => {
    if (settled) return;
    settled = true;
    const normalized: NormalizedError = isNormalizedError(error)
      ? error
      : normalizeError(error, 'orchestration', status);
    console.error('[SSE] Stream failed:', normalized.code, normalized.rawMessage);
    call('onError', () => onError(normalizedErrorToText(normalized)));
  };
  const complete = (result: OrchestratorResult | null) => {
    if (settled) return;
    settled = true;
    console.log('[SSE] Stream complete:', result?.turn ? `turn ${result.turn.turn_index ?? '?'}` : 'no result');
    call('onComplete', () => onComplete(result));
  };

  // Returns true when the stream is over.
  const handleOutcome = (outcome: LineOutcome): boolean => {
    if (outcome.kind === 'done') {
      if (!settled) fail(new Error(i18next.t('errors:streamEndedWithoutResult')));
      return true;
    }
    if (outcome.kind === 'unreadable') {
      console.warn('[SSE] Unreadable line skipped:', outcome.preview, outcome.reason);
      return false;
    }
    const { event } = outcome;
    switch (event.type) {
      case 'model_response': {
        const response = toModelResponse(event);
        console.log('[SSE] model_response:', response.model_id);
        call('onModelResponse', () => onModelResponse(response));
        return false;
      }
      case 'model_error': {
        const modelError = toModelError(event);
        console.warn('[SSE] model_error:', modelError.model_id, modelError.error_type);
        if (onModelError) call('onModelError', () => onModelError(modelError));
        return false;
      }
      case 'fallback_in_progress': {
        const fallback = toFallback(event);
        console.warn('[SSE] fallback_in_progress:', fallback.provider, fallback.from_model, '->', fallback.to_model);
        if (onFallback) call('onFallback', () => onFallback(fallback));
        return false;
      }
      case 'complete':
        complete(completeResult(event));
        return true;
      case 'error':
        fail(new Error(parseBackendErrorDetail(event) ?? 'Erreur inconnue du backend'));
        return true;
      default:
        console.warn('[SSE] Unknown event skipped:', String(event.type));
        return false;
    }
  };

  console.log('[SSE] POST', url, {
    session_id: request.session_id,
    strategy_id: request.strategy_id,
    action: request.strategy_params?.action,
    models: request.strategy_params?.selected_models,
    user_message: previewText(request.user_message),
  });

  const controller = new AbortController();
  const headersTimer = setTimeout(() => controller.abort(), STREAM_HEADERS_TIMEOUT_MS);
  let response: Response;
  try {
    // Keys travel only to a service that has proved the run's secret.
    response = await fetchService(
      getServiceOrigin(),
      {
        method: 'POST',
        url,
        body: JSON.stringify(request),
        headers: { 'Content-Type': 'application/json' },
        signal: controller.signal,
      },
      STREAM_HEADERS_TIMEOUT_MS,
    );
  } catch (error) {
    fail(controller.signal.aborted ? new Error(STREAM_HEADERS_TIMED_OUT) : networkError(error, 'orchestration'));
    return;
  } finally {
    clearTimeout(headersTimer);
  }

  if (response.status >= 400) {
    let body = '';
    try {
      body = await response.text();
    } catch {
      // the status alone still says what happened
    }
    fail(new Error(parseBackendErrorDetail(body) ?? 'Erreur HTTP'), response.status);
    return;
  }
  if (!response.body) {
    fail(new Error('Response body is null'));
    return;
  }

  const reader = response.body.getReader();
  let finished = false;
  // The lines are cut and parsed off the page's thread: an answer of several
  // megabytes takes long to decode and parse.
  const lines = turnData.lines(
    (outcomes) => {
      for (const outcome of outcomes) if (!finished) finished = handleOutcome(outcome);
      // Nothing more is read once the run has an outcome.
      if (finished) reader.cancel().catch(() => undefined);
    },
    (error) => {
      finished = true;
      fail(networkError(error, 'orchestration'));
      reader.cancel().catch(() => undefined);
    },
  );
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done || finished) break;
      lines.push(value);
    }
  } catch (error) {
    lines.close();
    if (finished) return;
    // The service went away mid-answer: it proves itself again before the next request.
    forgetServiceProof();
    fail(networkError(error, 'orchestration'));
    return;
  }
  await lines.end();
  if (!finished) fail(new Error(STREAM_ENDED_UNEXPECTEDLY));
}
