// How a key press becomes the parts of a shortcut text.
import type { Platform } from "@/lib/database";

const KEY_PARTS: Record<string, string> = {
  arrowup: "up",
  arrowdown: "down",
  arrowleft: "left",
  arrowright: "right",
  " ": "space",
  escape: "esc",
  "[": "bracketleft",
  "]": "bracketright",
  ";": "semicolon",
  "'": "quote",
  "`": "grave",
  "\\": "backslash",
  "/": "slash",
  ",": "comma",
  ".": "period",
  "-": "minus",
  "=": "equal",
  "+": "plus",
};

const MODIFIER_KEYS = new Set(["control", "alt", "shift", "meta"]);
const ARROWS = new Set(["up", "down", "left", "right"]);

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The part a key value stands for ("ArrowUp" → "up", "a" → "a"). */
export function keyPart(key: string): string {
  const lower = key.toLowerCase();
  return KEY_PARTS[lower] ?? lower;
}

export function modifierParts(e: KeyPress, platform: Platform): string[] {
  const parts: string[] = [];
  if (e.ctrlKey || e.metaKey) parts.push(platform === "macos" ? "cmd" : "ctrl");
  if (e.altKey) parts.push("alt");
  if (e.shiftKey) parts.push("shift");
  return parts;
}

export type RecordOutcome = { parts: string[] } | { error: string };

export const MOVE_WINDOW = "move_window";

/** What one key-down records for an action. */
export function recordKey(e: KeyPress, actionId: string, platform: Platform): RecordOutcome {
  const mods = modifierParts(e, platform);
  const part = keyPart(e.key);
  if (actionId === MOVE_WINDOW) {
    if (ARROWS.has(part)) return { error: "Arrow keys are automatic for Move Window. Only set modifiers." };
    return mods.length > 0 ? { parts: mods } : { error: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift)" };
  }
  const parts = MODIFIER_KEYS.has(e.key.toLowerCase()) ? mods : [...mods, part];
  return parts.length >= 2
    ? { parts }
    : { error: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift) and one key" };
}
