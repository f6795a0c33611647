// The core's local speech recogniser: its models (list, download, load,
// delete) and transcription. Download progress comes in events.
import { invoke } from "./invoke";

export interface SpeechModelInfo {
  id: string;
  name: string;
  description: string;
  size_label: string;
  is_downloaded: boolean;
}

export const listModels = (): Promise<SpeechModelInfo[]> => invoke<SpeechModelInfo[]>("whisper_list_models");

/** The id of the loaded model, null when none is. */
export const activeModel = (): Promise<string | null> => invoke<string | null>("whisper_get_active_model");

export const loadModel = (modelId: string): Promise<void> => invoke<void>("whisper_load_model", { modelId });

export const deleteModel = (modelId: string): Promise<void> => invoke<void>("whisper_delete_model", { modelId });

/** Answers once the model's file is in place (at once when it already was). */
export const downloadModel = (modelId: string): Promise<void> => invoke<void>("whisper_download_model", { modelId });

export const cancelDownload = (): Promise<void> => invoke<void>("whisper_cancel_download");

/** The loaded model's transcript of a Base64 WAV clip; null or empty when it heard nothing. */
export const transcribe = (audioBase64: string, sampleRate: number): Promise<string | null> =>
  invoke<string | null>("whisper_transcribe", { audioBase64, sampleRate });
