// The screenshot settings record.
import { STORAGE_KEYS } from "@/config/constants";
import { isPlainObject } from "./json-record";
import { safeLocalStorage } from "./safe-local-storage";

export type ScreenshotMode = "manual" | "auto";

export interface ScreenshotConfig {
  /** "manual": the image joins the next question; "auto": the question is asked at once. */
  mode: ScreenshotMode;
  autoPrompt: string;
  /** true: whole-screen capture; false: area selection. */
  enabled: boolean;
}

export const DEFAULT_SCREENSHOT_AUTO_PROMPT = "Analyze this screenshot and provide insights";

/** The value when nothing is stored. */
export const DEFAULT_SCREENSHOT_CONFIG: ScreenshotConfig = {
  mode: "manual",
  autoPrompt: DEFAULT_SCREENSHOT_AUTO_PROMPT,
  enabled: true,
};

/**
 * The stored record, or null when none is stored or it cannot be read (then a
 * warning is logged). A stored record without `enabled` means area selection.
 */
export function readScreenshotConfig(): ScreenshotConfig | null {
  const text = safeLocalStorage.getItem(STORAGE_KEYS.SCREENSHOT_CONFIG);
  if (text === null) return null;
  try {
    const stored: unknown = JSON.parse(text);
    if (!isPlainObject(stored)) throw new Error("not an object");
    return {
      mode: stored.mode === "auto" || stored.mode === "manual" ? stored.mode : "manual",
      autoPrompt:
        typeof stored.autoPrompt === "string" && stored.autoPrompt !== ""
          ? stored.autoPrompt
          : DEFAULT_SCREENSHOT_AUTO_PROMPT,
      enabled: typeof stored.enabled === "boolean" ? stored.enabled : false,
    };
  } catch (err) {
    console.warn("Failed to parse screenshot configuration", err);
    return null;
  }
}

export function writeScreenshotConfig(config: ScreenshotConfig): void {
  safeLocalStorage.setItem(STORAGE_KEYS.SCREENSHOT_CONFIG, JSON.stringify(config));
}
