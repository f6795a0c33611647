// Listen-mode settings and the rolling context summary it keeps between runs.
import { LISTEN_MODE_CONTEXT_KEY, LISTEN_MODE_STORAGE_KEY } from "@/config/constants";
import { readJsonRecord, writeJsonRecord } from "./json-record";
import { safeLocalStorage } from "./safe-local-storage";

export interface ListenModeConfig {
  /** Seconds of sound gathered before a chunk is transcribed. */
  chunkIntervalSecs: number;
  /** Heads each question. */
  answerPrompt: string;
  /** Heads each summary request. */
  contextPrompt: string;
  /** Kept with the record; nothing reads it. */
  enabled: boolean;
}

export const LISTEN_INTERVAL_MIN_SECS = 3;
export const LISTEN_INTERVAL_MAX_SECS = 30;

export const DEFAULT_LISTEN_MODE_CONFIG: ListenModeConfig = {
  chunkIntervalSecs: 5,
  answerPrompt:
    "Based on the following conversation transcript and context, help me respond appropriately. Be concise and actionable.",
  contextPrompt:
    "Summarize the key points of this conversation in 2-3 sentences for future context. Focus on the main topic, decisions made, and important details.",
  enabled: false,
};

const isInterval = (v: unknown): v is number =>
  Number.isInteger(v) && (v as number) >= LISTEN_INTERVAL_MIN_SECS && (v as number) <= LISTEN_INTERVAL_MAX_SECS;

/**
 * The stored settings. Each stored field that is usable is kept as it is; a
 * missing or unusable one (an interval the slider cannot give, a prompt that
 * is not text) takes its default, so a question never reads "undefined".
 */
export function getListenModeConfig(): ListenModeConfig {
  const d = DEFAULT_LISTEN_MODE_CONFIG;
  return readJsonRecord(
    LISTEN_MODE_STORAGE_KEY,
    d,
    (s) => ({
      chunkIntervalSecs: isInterval(s.chunkIntervalSecs) ? s.chunkIntervalSecs : d.chunkIntervalSecs,
      answerPrompt: typeof s.answerPrompt === "string" ? s.answerPrompt : d.answerPrompt,
      contextPrompt: typeof s.contextPrompt === "string" ? s.contextPrompt : d.contextPrompt,
      enabled: typeof s.enabled === "boolean" ? s.enabled : d.enabled,
    }),
    "Failed to load listen mode config:",
  );
}

export function setListenModeConfig(config: ListenModeConfig): void {
  writeJsonRecord(LISTEN_MODE_STORAGE_KEY, config, "Failed to save listen mode config:");
}

/** The summary of the conversation so far, or "". */
export function getListenModeContext(): string {
  return safeLocalStorage.getItem(LISTEN_MODE_CONTEXT_KEY) ?? "";
}

export function setListenModeContext(summary: string): void {
  safeLocalStorage.setItem(LISTEN_MODE_CONTEXT_KEY, summary);
}

export function clearListenModeContext(): void {
  safeLocalStorage.removeItem(LISTEN_MODE_CONTEXT_KEY);
}
