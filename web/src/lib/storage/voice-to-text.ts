// Voice-to-text (dictation) settings.
import { STORAGE_KEYS } from "@/config/constants";
import { readJsonRecord, writeJsonRecord } from "./json-record";

export type PasteMode = "clipboard" | "auto-paste";
export type RecordingMode = "toggle" | "hold-to-talk";

export interface VoiceToTextConfig {
  enabled: boolean;
  pasteMode: PasteMode;
  recordingMode: RecordingMode;
}

export const DEFAULT_VOICE_TO_TEXT_CONFIG: VoiceToTextConfig = {
  enabled: false,
  pasteMode: "clipboard",
  recordingMode: "toggle",
};

/** The defaults overlaid with every field of the stored record. */
export function getVoiceToTextConfig(): VoiceToTextConfig {
  return readJsonRecord(
    STORAGE_KEYS.VOICE_TO_TEXT_CONFIG,
    DEFAULT_VOICE_TO_TEXT_CONFIG,
    (stored) => ({ ...DEFAULT_VOICE_TO_TEXT_CONFIG, ...stored }) as VoiceToTextConfig,
    "Failed to get voice-to-text config:",
  );
}

export function setVoiceToTextConfig(config: VoiceToTextConfig): void {
  writeJsonRecord(STORAGE_KEYS.VOICE_TO_TEXT_CONFIG, config, "Failed to save voice-to-text config:");
}
