export {
  RESERVED_PLACEHOLDERS,
  extractVariables,
  deepVariableReplacer,
  processUserMessageTemplate,
  buildDynamicMessages,
  getByPath,
  getStreamingContent,
  blobToBase64,
  type TemplateVariable,
  type PlaceholderValues,
  type ChatMessage,
} from "./template";
export { buildEnhancedSystemPrompt } from "./system-prompt";
export {
  fetchAIResponse,
  AIResponseError,
  isAIResponseError,
  type AIRequest,
  type AIResponseErrorPhase,
  type SelectedProvider,
} from "./ai-response";
export { readSseData } from "./sse";
export { fetchSTT, NO_TRANSCRIPTION_FOUND, type TranscriptionRequest } from "./stt";
export { ensureWhisperReady, fetchLocalWhisper, DEFAULT_WHISPER_MODEL, WHISPER_NOT_AVAILABLE } from "./local-whisper";
export {
  detectProviderFormat,
  formatContextLength,
  parseCurlWithVariables,
  deriveModelsUrl,
  type DetectedApiFormat,
  type RequestSummary,
} from "./provider-format";
export {
  fetchAvailableModels,
  testProviderConnection,
  MODEL_LIST_TIMEOUT_MS,
  CONNECTION_TEST_TIMEOUT_MS,
  type ModelEntry,
  type ConnectionTestResult,
} from "./models";
export { redactValues, REDACTED } from "./redact";
export {
  selectedProviderRecord,
  requestProviders,
  NO_PROVIDER_SELECTED,
  INVALID_PROVIDER_SELECTED,
} from "./request-providers";
export { streamAnswer, FLUSH_INTERVAL_MS, type StreamAnswerOptions, type StreamAnswerResult } from "./stream-answer";
