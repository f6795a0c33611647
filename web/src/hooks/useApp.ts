// The overlay's start-up: shortcuts sent to the core, the legacy history
// moved into the database, and the visibility toggle followed.
import { useEffect, useState } from "react";
import { CHAT_HISTORY_MIGRATED_KEY } from "@/config/constants";
import { useTitles } from "@/layouts";
import { shortcuts } from "@/lib/core";
import { migrateLocalStorageToSQLite } from "@/lib/database";
import { forceClosePopovers } from "@/lib/popovers";
import { getShortcutsConfig, SHORTCUT_REGISTRATION_ERROR_EVENT } from "@/lib/shortcuts";
import { subscribeShortcutEvent } from "@/lib/shortcuts/bridge";
import { safeLocalStorage } from "@/lib/storage";
import { useSystemAudio } from "./useSystemAudio";

let started = false;

/** The once-per-page-load work of the overlay (a second mount does nothing). */
function startOnce(): void {
  if (started) return;
  started = true;
  shortcuts.updateShortcuts(getShortcutsConfig()).catch((err) => console.error("Failed to initialize shortcuts:", err));
  if (safeLocalStorage.getItem(CHAT_HISTORY_MIGRATED_KEY) !== "true") {
    migrateLocalStorageToSQLite()
      .then((result) => {
        if (result.error) console.error("Migration error:", result.error);
        if (result.migratedCount > 0) console.info(`Migrated ${result.migratedCount} conversations to SQLite`);
      })
      .catch((err) => console.error("Critical migration failure:", err));
  }
}

/** For tests: lets the next mount run the start-up again. */
export function resetOverlayStartForTests(): void {
  started = false;
}

export interface RegistrationFailureRecord {
  action: string;
  key: string;
  error: string;
}

/** The refused registrations worth reporting: both action and key given. */
export function registrationFailures(detail: unknown): RegistrationFailureRecord[] {
  if (!Array.isArray(detail)) return [];
  return detail
    .filter((t): t is [string, string, string] => Array.isArray(t) && Boolean(t[0]) && Boolean(t[1]))
    .map(([action, key, error]) => ({ action, key, error: String(error ?? "") }));
}

export function useApp() {
  const systemAudio = useSystemAudio();
  const [isHidden, setIsHidden] = useState(false);
  useTitles();

  useEffect(() => {
    startOnce();
    const stop = subscribeShortcutEvent("windowVisibility", (payload) => {
      if (typeof payload !== "boolean") return;
      setIsHidden(payload);
      forceClosePopovers();
    });
    const onRegistrationError = (e: Event) => {
      const failures = registrationFailures((e as CustomEvent).detail);
      if (failures.length > 0) console.warn("Some shortcuts could not be registered:", failures);
    };
    window.addEventListener(SHORTCUT_REGISTRATION_ERROR_EVENT, onRegistrationError);
    return () => {
      stop();
      window.removeEventListener(SHORTCUT_REGISTRATION_ERROR_EVENT, onRegistrationError);
    };
  }, []);

  return { isHidden, setIsHidden, systemAudio };
}
