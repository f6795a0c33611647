// Hands shortcut operations to the page's single set of shortcut listeners.
import { useEffect } from "react";
import {
  checkShortcutsRegistered,
  getShortcuts,
  installShortcutListeners,
  registerAudioCallback,
  registerCustomShortcutCallback,
  registerInputRef,
  registerScreenshotCallback,
  registerShortcutCallback,
  registerSystemAudioCallback,
  registerVoiceToTextPressedCallback,
  registerVoiceToTextReleasedCallback,
  unregisterCustomShortcutCallback,
  updateShortcuts,
} from "@/lib/shortcuts/bridge";

// Module functions: their identity never changes, so users may list them as
// effect dependencies.
const operations = {
  registerShortcutCallback,
  registerInputRef,
  registerAudioCallback,
  registerScreenshotCallback,
  registerSystemAudioCallback,
  registerVoiceToTextPressedCallback,
  registerVoiceToTextReleasedCallback,
  registerCustomShortcutCallback,
  unregisterCustomShortcutCallback,
  checkShortcutsRegistered,
  getShortcuts,
  updateShortcuts,
} as const;

export type GlobalShortcuts = typeof operations;

export function useGlobalShortcuts(): GlobalShortcuts {
  useEffect(() => {
    void installShortcutListeners();
  }, []);
  return operations;
}
