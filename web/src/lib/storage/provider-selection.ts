// The chosen AI, image and speech-to-text providers. Only the id is kept here:
// variable values live in the configured-variables store.
import { STORAGE_KEYS } from "@/config/constants";
import { isPlainObject } from "./json-record";
import { safeLocalStorage } from "./safe-local-storage";

export interface ProviderSelection {
  /** A provider id; "" for none. */
  provider: string;
  variables: Record<string, string>;
}

export type ProviderSelectionKey =
  | typeof STORAGE_KEYS.SELECTED_AI_PROVIDER
  | typeof STORAGE_KEYS.SELECTED_IMAGE_PROVIDER
  | typeof STORAGE_KEYS.SELECTED_STT_PROVIDER;

export const EMPTY_PROVIDER_SELECTION: ProviderSelection = { provider: "", variables: {} };

/** The stored selection, or null when none is stored or it cannot be read. */
export function readProviderSelection(key: ProviderSelectionKey): ProviderSelection | null {
  const text = safeLocalStorage.getItem(key);
  if (text === null) return null;
  try {
    const stored: unknown = JSON.parse(text);
    if (!isPlainObject(stored) || typeof stored.provider !== "string") return null;
    return { provider: stored.provider, variables: {} };
  } catch {
    return null;
  }
}

/** Stores the selection's provider id; the variables are always written empty. */
export function writeProviderSelection(key: ProviderSelectionKey, selection: ProviderSelection): void {
  safeLocalStorage.setItem(key, JSON.stringify({ provider: selection.provider, variables: {} }));
}
