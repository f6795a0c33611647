// Checks and display of shortcut texts ("ctrl+shift+d").

const MODIFIERS = new Set(["cmd", "ctrl", "alt", "shift"]);

const NAMED_KEYS = [
  "space",
  "return",
  "enter",
  "tab",
  "backspace",
  "delete",
  "esc",
  "escape",
  "up",
  "down",
  "left",
  "right",
  "backslash",
  "slash",
  "comma",
  "period",
  "minus",
  "equal",
  "plus",
  "bracketleft",
  "bracketright",
  "semicolon",
  "quote",
  "grave",
];

const KEYS = new Set<string>([
  ...MODIFIERS,
  ..."abcdefghijklmnopqrstuvwxyz0123456789",
  ...Array.from({ length: 12 }, (_, i) => `f${i + 1}`),
  ...NAMED_KEYS,
]);

/**
 * Whether a text names at least one modifier and otherwise only known keys.
 * A first check only: the core's "validate_shortcut_key" has the last word.
 */
export function validateShortcutKey(text: string): boolean {
  const parts = text
    .toLowerCase()
    .split("+")
    .map((p) => p.trim());
  if (parts.length < 2) return false;
  if (!parts.some((p) => MODIFIERS.has(p))) return false;
  return parts.every((p) => KEYS.has(p));
}

/** "ctrl+shift+d" → "Ctrl + Shift + D". */
export function formatShortcutKeyForDisplay(text: string): string {
  return text
    .split("+")
    .map((p) => p.trim())
    .map((p) => p.charAt(0).toUpperCase() + p.slice(1))
    .join(" + ");
}

const KEY_SYMBOLS: ReadonlyMap<string, string> = new Map([
  ["cmd", "⌘"],
  ["shift", "⇧"],
  ["alt", "⌥"],
  ["ctrl", "Ctrl"],
  ["enter", "↵"],
  ["return", "↵"],
]);

/** "cmd+shift+enter" → "⌘⇧↵", "ctrl+shift+enter" → "Ctrl⇧↵": the short form for key hints. */
export function formatShortcutKeyAsSymbols(text: string): string {
  return text
    .split("+")
    .map((p) => p.trim().toLowerCase())
    .filter(Boolean)
    .map((p) => KEY_SYMBOLS.get(p) ?? p.toUpperCase())
    .join("");
}
