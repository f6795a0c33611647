// The user's shortcut bindings in local storage, over the platform defaults.
import { STORAGE_KEYS } from "@/config/constants";
import { getPlatform } from "@/lib/database/platform";
import { isPlainObject } from "@/lib/storage/json-record";
import {
  DEFAULT_SHORTCUT_ACTIONS,
  type ShortcutAction,
  type ShortcutBinding,
  type ShortcutConflict,
  type ShortcutsConfig,
} from "./actions";

/** The action's default shortcut text on this platform. */
export function getPlatformDefaultKey(action: ShortcutAction): string {
  return action.defaultKey[getPlatform()];
}

export function getDefaultShortcutsConfig(): ShortcutsConfig {
  const bindings: Record<string, ShortcutBinding> = {};
  for (const action of DEFAULT_SHORTCUT_ACTIONS) {
    bindings[action.id] = { action: action.id, key: getPlatformDefaultKey(action), enabled: true };
  }
  return { bindings, customActions: [] };
}

/** The stored configuration: each stored binding replaces the default of its action whole. */
export function getShortcutsConfig(): ShortcutsConfig {
  const defaults = getDefaultShortcutsConfig();
  try {
    const text = localStorage.getItem(STORAGE_KEYS.SHORTCUTS);
    if (text === null) return defaults;
    const stored: unknown = JSON.parse(text);
    if (!isPlainObject(stored)) throw new Error("stored shortcuts are not an object");
    const storedBindings = isPlainObject(stored.bindings) ? (stored.bindings as Record<string, ShortcutBinding>) : {};
    return {
      bindings: { ...defaults.bindings, ...storedBindings },
      customActions: Array.isArray(stored.customActions) ? (stored.customActions as ShortcutAction[]) : [],
    };
  } catch (err) {
    console.error("Failed to get shortcuts config:", err);
    return defaults;
  }
}

export function setShortcutsConfig(config: ShortcutsConfig): void {
  try {
    localStorage.setItem(STORAGE_KEYS.SHORTCUTS, JSON.stringify(config));
  } catch (err) {
    console.error("Failed to save shortcuts config:", err);
  }
}

export function updateShortcutBinding(action: string, key: string, enabled = true): ShortcutsConfig {
  const config = getShortcutsConfig();
  config.bindings = { ...config.bindings, [action]: { action, key, enabled } };
  setShortcutsConfig(config);
  return config;
}

export function resetShortcutsToDefaults(): ShortcutsConfig {
  const config = getDefaultShortcutsConfig();
  setShortcutsConfig(config);
  return config;
}

/**
 * The enabled stored bindings, other than `excludeAction`, whose key is the
 * same text (ignoring case); null when there are none.
 */
export function checkShortcutConflicts(key: string, excludeAction: string): ShortcutConflict | null {
  const wanted = key.toLowerCase();
  const actions = Object.entries(getShortcutsConfig().bindings)
    .filter(
      ([id, b]) =>
        id !== excludeAction && b?.enabled === true && typeof b.key === "string" && b.key.toLowerCase() === wanted,
    )
    .map(([id]) => id);
  return actions.length > 0 ? { key, actions } : null;
}

/** The built-in actions followed by the stored custom ones. */
export function getAllShortcutActions(): ShortcutAction[] {
  return [...DEFAULT_SHORTCUT_ACTIONS, ...getShortcutsConfig().customActions];
}
