// The page's one set of listeners for the core's shortcut events. Modules hand
// their operations to it; the last registration of a slot wins.
import { listen, shortcuts, type UnlistenFn } from "@/lib/core";
import type { ShortcutsConfig } from "./actions";
import { getShortcutsConfig } from "./store";

export const SCREENSHOT_DEBOUNCE_MS = 300;
export const FOCUS_DELAY_MS = 100;
/** The page event that carries the core's refused registrations as its detail. */
export const SHORTCUT_REGISTRATION_ERROR_EVENT = "shortcutRegistrationError";

export type ShortcutCallback = () => void;
export type ScreenshotCallback = () => void | Promise<unknown>;
export interface FocusableRef {
  readonly current: { focus(): void } | null;
}
/** [action, shortcut text, error text] */
export type ShortcutRegistrationFailure = [string, string, string];

type Slot =
  | "focus"
  | "audio"
  | "screenshot"
  | "systemAudio"
  | "vttPressed"
  | "vttReleased"
  | "customShortcut"
  | "registrationError";

const globalEventListeners: Partial<Record<Slot, UnlistenFn>> = {};
let lastScreenshotEventTime = 0;
let globalInputRef: FocusableRef | null = null;
let globalAudioCallback: ShortcutCallback | null = null;
let globalScreenshotCallback: ScreenshotCallback | null = null;
let globalSystemAudioCallback: ShortcutCallback | null = null;
let globalVoiceToTextPressedCallback: ShortcutCallback | null = null;
let globalVoiceToTextReleasedCallback: ShortcutCallback | null = null;
const globalCustomShortcutCallbacks = new Map<string, ShortcutCallback>();

function onScreenshot(): void {
  const now = Date.now();
  if (now - lastScreenshotEventTime < SCREENSHOT_DEBOUNCE_MS) return;
  lastScreenshotEventTime = now;
  const callback = globalScreenshotCallback;
  if (!callback) {
    console.warn("Screenshot shortcut triggered but no callback registered.");
    return;
  }
  try {
    const result = callback();
    if (result && typeof result.then === "function") {
      Promise.resolve(result).catch((err) => console.error("Screenshot shortcut callback failed:", err));
    }
  } catch (err) {
    console.error("Failed to run screenshot shortcut callback:", err);
  }
}

function onCustomShortcut(payload: unknown): void {
  const action = (payload as { action?: unknown } | null)?.action;
  const callback = typeof action === "string" ? globalCustomShortcutCallbacks.get(action) : undefined;
  if (callback) callback();
  else console.warn("No callback registered for custom shortcut: " + String(action));
}

const LISTENERS: readonly [Slot, string, (payload: unknown) => void][] = [
  ["focus", "focus-text-input", () => setTimeout(() => globalInputRef?.current?.focus(), FOCUS_DELAY_MS)],
  ["audio", "start-audio-recording", () => globalAudioCallback?.()],
  ["screenshot", "trigger-screenshot", onScreenshot],
  ["systemAudio", "toggle-system-audio", () => globalSystemAudioCallback?.()],
  ["vttPressed", "voice-to-text-pressed", () => globalVoiceToTextPressedCallback?.()],
  ["vttReleased", "voice-to-text-released", () => globalVoiceToTextReleasedCallback?.()],
  ["customShortcut", "custom-shortcut-triggered", onCustomShortcut],
  [
    "registrationError",
    "shortcut-registration-error",
    (payload) => window.dispatchEvent(new CustomEvent(SHORTCUT_REGISTRATION_ERROR_EVENT, { detail: payload })),
  ],
];

async function installMissingListeners(): Promise<void> {
  try {
    for (const [slot, event, handler] of LISTENERS) {
      if (globalEventListeners[slot]) continue;
      globalEventListeners[slot] = await listen(event, handler);
    }
  } catch (err) {
    console.error("Failed to setup event listeners:", err);
  }
}

let installation: Promise<void> = Promise.resolve();

/**
 * Makes sure the page listens to every shortcut event exactly once. Calls are
 * served one after the other; a listener that could not be installed is tried
 * again by the next call. Listeners stay for the life of the page.
 */
export function installShortcutListeners(): Promise<void> {
  installation = installation.then(installMissingListeners);
  return installation;
}

export function registerInputRef(ref: FocusableRef): void {
  globalInputRef = ref;
}
export function registerAudioCallback(callback: ShortcutCallback): void {
  globalAudioCallback = callback;
}
export function registerScreenshotCallback(callback: ScreenshotCallback): void {
  globalScreenshotCallback = callback;
}
export function registerSystemAudioCallback(callback: ShortcutCallback): void {
  globalSystemAudioCallback = callback;
}
export function registerVoiceToTextPressedCallback(callback: ShortcutCallback): void {
  globalVoiceToTextPressedCallback = callback;
}
export function registerVoiceToTextReleasedCallback(callback: ShortcutCallback): void {
  globalVoiceToTextReleasedCallback = callback;
}
export function registerCustomShortcutCallback(action: string, callback: ShortcutCallback): void {
  globalCustomShortcutCallbacks.set(action, callback);
}
export function unregisterCustomShortcutCallback(action: string): void {
  globalCustomShortcutCallbacks.delete(action);
}

export async function checkShortcutsRegistered(): Promise<boolean> {
  try {
    return await shortcuts.checkShortcutsRegistered();
  } catch (err) {
    console.error("Failed to check shortcuts:", err);
    return false;
  }
}

export async function getShortcuts(): Promise<Record<string, string> | null> {
  try {
    return await shortcuts.getRegisteredShortcuts();
  } catch (err) {
    console.error("Failed to get shortcuts:", err);
    return null;
  }
}

/** Sends the stored configuration to the core. */
export async function updateShortcuts(): Promise<boolean> {
  try {
    const config: ShortcutsConfig = getShortcutsConfig();
    await shortcuts.updateShortcuts(config);
    return true;
  } catch (err) {
    console.error("Failed to update shortcuts:", err);
    return false;
  }
}
