// The core's local speech models.
import { useDownload } from "@/contexts";
import { invoke } from "@/lib/core";

export interface SpeechModelInfo {
  id: string;
  name: string;
  description: string;
  size_label: string;
  is_downloaded: boolean;
}

export const listWhisperModels = () => invoke<SpeechModelInfo[]>("whisper_list_models");
export const getActiveWhisperModel = () => invoke<string | null>("whisper_get_active_model");
export const loadWhisperModel = (modelId: string) => invoke<void>("whisper_load_model", { modelId });
export const deleteWhisperModel = (modelId: string) => invoke<void>("whisper_delete_model", { modelId });

/**
 * The id of the model whose download has just completed, else null: a page
 * that lists the models asks again then, since a download may take far longer
 * than any fixed wait.
 */
export function useCompletedDownload(): string | null {
  const { activeDownload } = useDownload();
  return activeDownload?.status === "completed" ? activeDownload.modelId : null;
}
