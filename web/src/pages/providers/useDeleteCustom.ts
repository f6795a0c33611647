// Deleting a custom provider: its stored values first, then the record, so a
// refusing keyring leaves the provider as it was.
import { useState } from "react";
import { STORAGE_KEYS } from "@/config/constants";
import { readProviderSelection, removeConfiguredVariables, safeLocalStorage, type ProviderKind } from "@/lib/storage";
import { removeCustomAiProvider, removeCustomSttProvider } from "@/lib/storage/custom-providers";
import { keyringWriteMessage } from "./keyring";

export function useDeleteCustom(providerId: string, kind: ProviderKind, onDone: () => void) {
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const remove = async () => {
    setAsking(false);
    try {
      await removeConfiguredVariables(providerId, kind);
    } catch (err) {
      setError(keyringWriteMessage(err));
      return;
    }
    if (kind === "ai") {
      removeCustomAiProvider(providerId);
      if (readProviderSelection(STORAGE_KEYS.SELECTED_IMAGE_PROVIDER)?.provider === providerId) {
        safeLocalStorage.removeItem(STORAGE_KEYS.SELECTED_IMAGE_PROVIDER);
      }
    } else {
      removeCustomSttProvider(providerId);
    }
    setError(null);
    onDone();
  };
  return { asking, ask: () => setAsking(true), cancel: () => setAsking(false), remove, error, setError };
}
