// The system-audio assistant's stored settings: the voice-activity settings,
// the choice of system prompt with the custom context, and the quick actions.
import { DEFAULT_QUICK_ACTIONS, STORAGE_KEYS, VAD_CONFIG_KEY } from "@/config/constants";
import type { VadConfig } from "@/lib/core";
import { isPlainObject } from "./json-record";

/** The same values as the core's start values. */
export const DEFAULT_VAD_CONFIG: VadConfig = {
  enabled: true,
  hop_size: 1024,
  sensitivity_rms: 0.012,
  peak_threshold: 0.035,
  silence_chunks: 45,
  min_speech_chunks: 7,
  pre_speech_chunks: 12,
  noise_gate_threshold: 0.003,
  max_recording_duration_secs: 180,
};

export interface SystemAudioContext {
  /** true: answer with the application's system prompt; false: with `contextContent`. */
  useSystemPrompt: boolean;
  contextContent: string;
}

export const DEFAULT_SYSTEM_AUDIO_CONTEXT: SystemAudioContext = { useSystemPrompt: true, contextContent: "" };

function readJson(key: string): unknown {
  let text: string | null = null;
  try {
    text = localStorage.getItem(key);
  } catch {
    return undefined;
  }
  return text === null ? undefined : JSON.parse(text);
}

function write(key: string, value: unknown, failureText?: string): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch (err) {
    if (failureText) console.error(failureText, err);
  }
}

/** The stored settings, which replace the defaults whole. */
export function readVadConfig(): VadConfig {
  try {
    const stored = readJson(VAD_CONFIG_KEY);
    if (stored === undefined) return DEFAULT_VAD_CONFIG;
    if (!isPlainObject(stored)) throw new Error(`${VAD_CONFIG_KEY} does not hold an object`);
    return stored as unknown as VadConfig;
  } catch (err) {
    console.error("Failed to load VAD config:", err);
    return DEFAULT_VAD_CONFIG;
  }
}

export function writeVadConfig(config: VadConfig): void {
  write(VAD_CONFIG_KEY, config);
}

export function readSystemAudioContext(): SystemAudioContext {
  try {
    const stored = readJson(STORAGE_KEYS.SYSTEM_AUDIO_CONTEXT);
    if (stored === undefined) return DEFAULT_SYSTEM_AUDIO_CONTEXT;
    if (!isPlainObject(stored)) throw new Error(`${STORAGE_KEYS.SYSTEM_AUDIO_CONTEXT} does not hold an object`);
    return {
      useSystemPrompt: typeof stored.useSystemPrompt === "boolean" ? stored.useSystemPrompt : true,
      contextContent: typeof stored.contextContent === "string" ? stored.contextContent : "",
    };
  } catch (err) {
    console.error("Failed to load system audio context:", err);
    return DEFAULT_SYSTEM_AUDIO_CONTEXT;
  }
}

export function writeSystemAudioContext(context: SystemAudioContext): void {
  write(STORAGE_KEYS.SYSTEM_AUDIO_CONTEXT, context, "Failed to save context settings:");
}

export function readQuickActions(): string[] {
  try {
    const stored = readJson(STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS);
    if (stored === undefined) return [...DEFAULT_QUICK_ACTIONS];
    if (!Array.isArray(stored)) throw new Error(`${STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS} does not hold a list`);
    return stored.filter((a): a is string => typeof a === "string");
  } catch (err) {
    console.error("Failed to load quick actions:", err);
    return [...DEFAULT_QUICK_ACTIONS];
  }
}

export function writeQuickActions(actions: readonly string[]): void {
  write(STORAGE_KEYS.SYSTEM_AUDIO_QUICK_ACTIONS, actions, "Failed to save quick actions:");
}
