// The page's one set of listeners for the core's shortcut events, made from
// SHORTCUT_EVENTS. Modules hand their operations to it; the last registration
// of a slot wins. Events that several modules follow at once are subscribed to.
import { listen, shortcuts, type UnlistenFn } from "@/lib/core";
import { SHORTCUT_EVENTS, type ShortcutSlot, type ShortcutsConfig } from "./actions";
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

type PageSlot = Extract<(typeof SHORTCUT_EVENTS)[number], { listened: "page" }>["slot"];
type SubscribedSlot = Extract<(typeof SHORTCUT_EVENTS)[number], { listened: "subscribed" }>["slot"];

const globalEventListeners: Partial<Record<PageSlot, UnlistenFn>> = {};
/** The operation registered last for each slot. */
const operations = new Map<ShortcutSlot, ScreenshotCallback>();
let lastScreenshotEventTime = 0;
let globalInputRef: FocusableRef | null = null;
const globalCustomShortcutCallbacks = new Map<string, ShortcutCallback>();

function onScreenshot(): void {
  const now = Date.now();
  if (now - lastScreenshotEventTime < SCREENSHOT_DEBOUNCE_MS) return;
  lastScreenshotEventTime = now;
  const callback = operations.get("screenshot");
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

/** What a slot does beyond running its registered operation. */
const SPECIAL: Partial<Record<PageSlot, (payload: unknown) => void>> = {
  focus: () => setTimeout(() => globalInputRef?.current?.focus(), FOCUS_DELAY_MS),
  screenshot: onScreenshot,
  customShortcut: onCustomShortcut,
  registrationError: (payload) =>
    window.dispatchEvent(new CustomEvent(SHORTCUT_REGISTRATION_ERROR_EVENT, { detail: payload })),
};

const LISTENERS = SHORTCUT_EVENTS.flatMap((row) =>
  row.listened === "page"
    ? [[row.slot, row.event, SPECIAL[row.slot] ?? (() => void operations.get(row.slot)?.())] as const]
    : [],
);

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

/** Runs `callback` on every event of a subscribed slot until the answered function is called. */
export function subscribeShortcutEvent<T = unknown>(slot: SubscribedSlot, callback: (payload: T) => void): () => void {
  const { event } = SHORTCUT_EVENTS.find((row) => row.slot === slot)!;
  let active = true;
  let stop: UnlistenFn | null = null;
  listen<T>(event, callback).then(
    (unlisten) => (active ? (stop = unlisten) : unlisten()),
    (err) => console.error(`Failed to listen to ${event}:`, err),
  );
  return () => {
    active = false;
    stop?.();
  };
}

/** Hands the operation of a page slot to the bridge (the last registration wins). */
export function registerShortcutCallback(
  slot: Exclude<PageSlot, "customShortcut" | "registrationError" | "focus">,
  callback: ScreenshotCallback,
): void {
  operations.set(slot, callback);
}
export function registerInputRef(ref: FocusableRef): void {
  globalInputRef = ref;
}
export const registerAudioCallback = (callback: ShortcutCallback): void => registerShortcutCallback("audio", callback);
export const registerScreenshotCallback = (callback: ScreenshotCallback): void =>
  registerShortcutCallback("screenshot", callback);
export const registerSystemAudioCallback = (callback: ShortcutCallback): void =>
  registerShortcutCallback("systemAudio", callback);
export const registerVoiceToTextPressedCallback = (callback: ShortcutCallback): void =>
  registerShortcutCallback("vttPressed", callback);
export const registerVoiceToTextReleasedCallback = (callback: ShortcutCallback): void =>
  registerShortcutCallback("vttReleased", callback);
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
