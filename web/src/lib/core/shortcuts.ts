// The core's global shortcuts: the bindings it holds and checks of key texts.
import { invoke } from "./invoke";

/** What the core registers: action id → key text, plus the custom actions. */
export interface CoreShortcutsConfig {
  bindings: Record<string, { action: string; key: string; enabled: boolean }>;
  customActions: readonly object[];
}

export const updateShortcuts = (config: CoreShortcutsConfig): Promise<void> =>
  invoke<void>("update_shortcuts", { config });

/** True when the core can register `key` as a global shortcut. */
export const validateShortcutKey = (key: string): Promise<boolean> => invoke<boolean>("validate_shortcut_key", { key });

/** Action id → key text of what the core has registered. */
export const getRegisteredShortcuts = (): Promise<Record<string, string>> =>
  invoke<Record<string, string>>("get_registered_shortcuts");

export const checkShortcutsRegistered = (): Promise<boolean> => invoke<boolean>("check_shortcuts_registered");
