// The application context's work at a window's start that needs no React: the
// window settings sent to the core and the first-start set-up. AppProvider
// runs it when it mounts; the dashboard's window also runs it while it waits,
// hidden, for its first showing (dashboard-start.ts).
import { STORAGE_KEYS } from "@/config/constants";
import { appWindow, autostart } from "@/lib/core";
import { migrateConfiguredVariables } from "@/lib/storage/configured-variables";
import type { CustomizableState } from "@/lib/storage/customizable";
import { safeLocalStorage } from "@/lib/storage/safe-local-storage";
import { seedDefaultPromptOnce } from "./seed-prompt";

/** The window that performs the first-start prompt seeding; the other window only reads the result. */
const SEEDING_WINDOW = "main";

/**
 * Sends the window settings of `c` to the core, all three together. `onProtection`
 * learns whether the core refused the content protection that `c` asks for.
 */
export function sendWindowSettings(c: CustomizableState, onProtection?: (unavailable: boolean) => void): void {
  const protect = c.invisibleMode.isEnabled;
  const sent = [
    appWindow.setAppIconVisibility(c.appIcon.isVisible),
    appWindow.setAlwaysOnTop(c.alwaysOnTop.isEnabled),
    appWindow.setContentProtected(protect).then(
      () => onProtection?.(false),
      (err) => {
        onProtection?.(protect);
        throw err;
      },
    ),
  ];
  Promise.all(sent).catch((err) => console.error("Failed to apply customizable settings:", err));
}

/**
 * First-start set-up (start at log-in; the default prompt, from the overlay's
 * window only) and the move of provider variables. Each step is guarded by its
 * stored marker or runs once per page, so a second call repeats nothing done.
 */
export function runFirstStart(label: string, onPromptSeeded?: (prompt: string) => void): void {
  if (safeLocalStorage.getItem(STORAGE_KEYS.AUTOSTART_INITIALIZED) === null) {
    autostart
      .enable()
      .then(() => safeLocalStorage.setItem(STORAGE_KEYS.AUTOSTART_INITIALIZED, "true"))
      .catch((err) => console.debug("Autostart initialization skipped:", err));
  }
  if (label === SEEDING_WINDOW) {
    seedDefaultPromptOnce()
      .then((prompt) => {
        if (prompt !== null) onPromptSeeded?.(prompt);
      })
      .catch((err) => console.debug("Default prompt seeding skipped:", err));
  }
  void migrateConfiguredVariables();
}
