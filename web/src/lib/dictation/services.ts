// The dictation's services in the running page: settings from local storage,
// the speech-to-text engine, the microphone recorder, the core's clipboard
// and simulated paste.
import type { Provider } from "@/config/providers";
import { STORAGE_KEYS } from "@/config/constants";
import { recordMicrophone } from "@/lib/audio";
import { appWindow, clipboard } from "@/lib/core";
import { fetchSTT } from "@/lib/functions";
import {
  getConfiguredVariables,
  getVoiceToTextConfig,
  readProviderSelection,
  readSelectedAudioDevices,
} from "@/lib/storage";
import type { DictationProvider, DictationServices } from "./controller";

/**
 * The speech-to-text provider chosen in "curl_selected_stt_provider", looked
 * up in `providers`; null for a missing or unreadable selection, an empty id
 * or an id no provider has.
 */
export function selectedSttProvider(providers: readonly Provider[]): Provider | null {
  const selection = readProviderSelection(STORAGE_KEYS.SELECTED_STT_PROVIDER);
  if (!selection || !selection.provider) return null;
  return providers.find((p) => p.id === selection.provider) ?? null;
}

/** The chosen speech-to-text provider (see `selectedSttProvider`) with its configured variables. */
export async function readSelectedSttProvider(providers: readonly Provider[]): Promise<DictationProvider | null> {
  const provider = selectedSttProvider(providers);
  if (!provider) return null;
  const variables = (await getConfiguredVariables(provider.id, "stt")) ?? {};
  return { provider, selection: { provider: provider.id, variables } };
}

export function dictationServices(providers: () => readonly Provider[], isEnabled: () => boolean): DictationServices {
  return {
    hasProvider: () => selectedSttProvider(providers()) !== null,
    readProvider: () => readSelectedSttProvider(providers()),
    readMicrophoneId: () => readSelectedAudioDevices()?.input.id ?? "",
    readConfig: getVoiceToTextConfig,
    isEnabled,
    record: recordMicrophone,
    transcribe: fetchSTT,
    writeClipboard: clipboard.writeText,
    simulatePaste: () => appWindow.simulatePaste(),
    now: () => Date.now(),
  };
}
