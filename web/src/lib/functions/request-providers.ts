// Which provider records and variables an AI request names: the selected
// provider, and the separate image provider when the user chose one.
import { STORAGE_KEYS } from "@/config/constants";
import type { Provider } from "@/config/providers";
import { getConfiguredVariables, readProviderSelection, safeLocalStorage, type ProviderSelection } from "@/lib/storage";
import type { AIRequest } from "./ai-response";

export const NO_PROVIDER_SELECTED = "Please select an AI provider in settings";
export const INVALID_PROVIDER_SELECTED = "Invalid provider selected";

/** The selected AI provider among all known ones, or the text that says why there is none. */
export function selectedProviderRecord(selection: ProviderSelection, all: readonly Provider[]): Provider | string {
  if (!selection.provider) return NO_PROVIDER_SELECTED;
  return all.find((p) => p.id === selection.provider) ?? INVALID_PROVIDER_SELECTED;
}

/**
 * The providers part of a request: `provider` with its configured variables
 * read now and, when `withImages` and the setting "use_different_image_model"
 * is on with an image provider selected, that provider with its own.
 */
export async function requestProviders(
  provider: Provider,
  all: readonly Provider[],
  withImages: boolean,
): Promise<Pick<AIRequest, "provider" | "selectedProvider" | "imageProvider" | "selectedImageProvider">> {
  const variables = (await getConfiguredVariables(provider.id, "ai")) ?? {};
  const request = { provider, selectedProvider: { provider: provider.id, variables } };
  if (!withImages || safeLocalStorage.getItem(STORAGE_KEYS.USE_DIFFERENT_IMAGE_MODEL) !== "true") return request;
  const imageProvider = all.find((p) => p.id === readProviderSelection(STORAGE_KEYS.SELECTED_IMAGE_PROVIDER)?.provider);
  if (!imageProvider) return request;
  const imageVariables = (await getConfiguredVariables(imageProvider.id, "ai")) ?? {};
  return {
    ...request,
    imageProvider,
    selectedImageProvider: { provider: imageProvider.id, variables: imageVariables },
  };
}
