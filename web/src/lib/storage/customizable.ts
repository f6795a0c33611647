// The window settings (customizable state). Sub-records are taken or replaced
// whole, never merged field by field.
import { STORAGE_KEYS } from "@/config/constants";
import { isPlainObject, readJsonRecord, writeJsonRecord } from "./json-record";

export type CursorType = "invisible" | "default" | "auto";

export interface CustomizableState {
  /** The overlay has a taskbar entry. */
  appIcon: { isVisible: boolean };
  /** The overlay stays above other windows. */
  alwaysOnTop: { isEnabled: boolean };
  /** The program starts at log-in. */
  autostart: { isEnabled: boolean };
  /** The pointer shown over the overlay. */
  cursor: { type: CursorType };
  /** The windows are excluded from screen capture. */
  invisibleMode: { isEnabled: boolean };
}

export const DEFAULT_CUSTOMIZABLE_STATE: CustomizableState = {
  appIcon: { isVisible: true },
  alwaysOnTop: { isEnabled: false },
  autostart: { isEnabled: true },
  cursor: { type: "default" },
  invisibleMode: { isEnabled: true },
};

const SUB_RECORDS = ["appIcon", "alwaysOnTop", "autostart", "cursor", "invisibleMode"] as const;

function fromStored(stored: Record<string, unknown>): CustomizableState {
  const state = { ...DEFAULT_CUSTOMIZABLE_STATE } as Record<string, unknown>;
  for (const name of SUB_RECORDS) {
    if (isPlainObject(stored[name])) state[name] = stored[name];
  }
  return state as unknown as CustomizableState;
}

export function getCustomizableState(): CustomizableState {
  return readJsonRecord(
    STORAGE_KEYS.CUSTOMIZABLE,
    DEFAULT_CUSTOMIZABLE_STATE,
    fromStored,
    "Failed to get customizable state:",
  );
}

export function setCustomizableState(state: CustomizableState): void {
  writeJsonRecord(STORAGE_KEYS.CUSTOMIZABLE, state, "Failed to save customizable state:");
}

function replaceSubRecord<K extends keyof CustomizableState>(name: K, value: CustomizableState[K]): CustomizableState {
  const state = { ...getCustomizableState(), [name]: value };
  setCustomizableState(state);
  return state;
}

export const updateAppIconVisibility = (isVisible: boolean): CustomizableState =>
  replaceSubRecord("appIcon", { isVisible });

export const updateAlwaysOnTop = (isEnabled: boolean): CustomizableState =>
  replaceSubRecord("alwaysOnTop", { isEnabled });

export const updateCursorType = (type: CursorType): CustomizableState => replaceSubRecord("cursor", { type });

export const updateAutostart = (isEnabled: boolean): CustomizableState => replaceSubRecord("autostart", { isEnabled });

export const updateInvisibleMode = (isEnabled: boolean): CustomizableState =>
  replaceSubRecord("invisibleMode", { isEnabled });
