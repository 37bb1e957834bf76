// Client of the local orchestration service (127.0.0.1:8000).
export * from './types';
export {
  LOCAL_BACKEND_UNREACHABLE_MESSAGE,
  LOCAL_SERVICE_ORIGIN,
  LocalBackendUnreachableError,
  getApiBaseUrl,
  getServiceOrigin,
  isDesktopShell,
  isLocalBackendReachable,
  isLocalBackendUnreachableError,
  probeLocalBackendOnce,
  setApiBaseUrl,
} from './address';
export {
  type ErrorContext,
  type NormalizedError,
  type OrchestrationErrorCode,
  type TranslateFn,
  describeStoredError,
  isNormalizedError,
  normalizeError,
  orchestrationErrorCodes,
  parseBackendErrorDetail,
  translateStoredErrorMessage,
} from './errors';
export { truncateResponseTextsForLogging } from './logging';
export {
  type CompleteCallback,
  type FallbackCallback,
  type ModelErrorCallback,
  type ModelResponseCallback,
  type StreamErrorCallback,
  ORCHESTRATION_RUN_TIMEOUT_MS,
  runOrchestrationStream,
} from './stream';
export {
  backendApi,
  deleteLastTurn,
  restoreSession,
  withSessionRestoreOn404,
} from './sessions';
export {
  type ModelListProvider,
  getAvailableAI21Models,
  getAvailableAnthropicModels,
  getAvailableCohereModels,
  getAvailableDeepseekModels,
  getAvailableGoogleModels,
  getAvailableMistralModels,
  getAvailableMoonshotModels,
  getAvailableOpenAIModels,
  getAvailableQwenModels,
  getAvailableXaiModels,
  providerModelFetchers,
} from './providerModels';
