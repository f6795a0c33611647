// The shortcut actions the program knows, with their default keys per platform.

export type ShortcutPlatform = "macos" | "windows" | "linux";

export interface ShortcutAction {
  /** The action name the core knows. */
  id: string;
  name: string;
  description: string;
  defaultKey: Record<ShortcutPlatform, string>;
}

export interface ShortcutBinding {
  action: string;
  /** Lower-case key names joined by "+". */
  key: string;
  enabled: boolean;
}

/** Stored under "shortcuts" and sent as the `config` of "update_shortcuts". */
export interface ShortcutsConfig {
  bindings: Record<string, ShortcutBinding>;
  customActions: ShortcutAction[];
}

export interface ShortcutConflict {
  key: string;
  actions: string[];
}

function action(id: string, name: string, description: string, keys: string): ShortcutAction {
  return {
    id,
    name,
    description,
    defaultKey: { windows: `ctrl${keys}`, linux: `ctrl${keys}`, macos: `cmd${keys}` },
  };
}

/** The built-in actions, in the order the shortcuts page shows them. */
export const DEFAULT_SHORTCUT_ACTIONS: readonly ShortcutAction[] = [
  action("toggle_dashboard", "Toggle Dashboard", "Open/Close the dashboard window", "+shift+d"),
  action("toggle_window", "Toggle Window", "Show/Hide the main window", "+backslash"),
  action("focus_input", "Refocus Input Box", "Bring Ombrix forward and place the cursor in the input area", "+shift+i"),
  // Modifiers only: the core adds the arrow keys.
  action("move_window", "Move Window", "Move overlay with arrow keys (hold to move continuously)", ""),
  action("system_audio", "System Audio", "Toggle system audio capture", "+shift+m"),
  action("audio_recording", "Voice Input", "Start voice recording", "+shift+a"),
  action("screenshot", "Screenshot", "Capture screenshot", "+shift+s"),
  action("listen_mode_query", "Ask AI", "Send current input or transcript to AI for response", "+shift+enter"),
  action("voice_to_text", "Voice to Text", "Record and transcribe voice to text from anywhere", "+shift+t"),
];

/**
 * The page events the core raises for shortcuts, each with the slot of the
 * shortcut bridge that handles it and the action whose key raises it (null:
 * not one action's). The bridge listens to the "page" rows once for the whole
 * page, in this order; a "subscribed" row is listened to by each of its users
 * while it is mounted. A new action whose press only runs an operation of the
 * page needs its row here, its row in the core's table and its user.
 */
export const SHORTCUT_EVENTS = [
  { slot: "focus", event: "focus-text-input", action: "focus_input", listened: "page" },
  { slot: "audio", event: "start-audio-recording", action: "audio_recording", listened: "page" },
  { slot: "screenshot", event: "trigger-screenshot", action: "screenshot", listened: "page" },
  { slot: "systemAudio", event: "toggle-system-audio", action: "system_audio", listened: "page" },
  { slot: "vttPressed", event: "voice-to-text-pressed", action: "voice_to_text", listened: "page" },
  { slot: "vttReleased", event: "voice-to-text-released", action: "voice_to_text", listened: "page" },
  { slot: "customShortcut", event: "custom-shortcut-triggered", action: null, listened: "page" },
  { slot: "registrationError", event: "shortcut-registration-error", action: null, listened: "page" },
  { slot: "listenModeQuery", event: "listen-mode-query", action: "listen_mode_query", listened: "subscribed" },
  { slot: "windowVisibility", event: "toggle-window-visibility", action: "toggle_window", listened: "subscribed" },
] as const;

export type ShortcutSlot = (typeof SHORTCUT_EVENTS)[number]["slot"];
