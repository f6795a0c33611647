// The core's local speech models.
import { useDownload } from "@/contexts";
import { speechModels } from "@/lib/core";

export type { SpeechModelInfo } from "@/lib/core";

export const listWhisperModels = speechModels.listModels;
export const getActiveWhisperModel = speechModels.activeModel;
export const loadWhisperModel = speechModels.loadModel;
export const deleteWhisperModel = speechModels.deleteModel;

/**
 * The id of the model whose download has just completed, else null: a page
 * that lists the models asks again then, since a download may take far longer
 * than any fixed wait.
 */
export function useCompletedDownload(): string | null {
  const { activeDownload } = useDownload();
  return activeDownload?.status === "completed" ? activeDownload.modelId : null;
}
