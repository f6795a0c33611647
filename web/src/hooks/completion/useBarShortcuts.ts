// The bar's part in the global shortcuts: the ask shortcut sends the question
// (unless listen mode holds it), the audio shortcut toggles the microphone,
// the screenshot shortcut captures, and the focus shortcut finds the field.
import { useEffect, type RefObject } from "react";
import { isListenModeCapturing } from "@/lib/listen-mode";
import { subscribeShortcutEvent } from "@/lib/shortcuts/bridge";
import { useGlobalShortcuts } from "../useGlobalShortcuts";
import type { CompletionState } from "./useCompletionState";

interface BarShortcutParts {
  stateRef: { readonly current: CompletionState };
  submit: () => Promise<void>;
  inputRef: RefObject<HTMLTextAreaElement | HTMLInputElement | null>;
  toggleMicrophone: () => void;
  captureScreenshot: () => Promise<void>;
}

export function useBarShortcuts({ stateRef, submit, inputRef, toggleMicrophone, captureScreenshot }: BarShortcutParts) {
  const shortcuts = useGlobalShortcuts();

  useEffect(
    () =>
      subscribeShortcutEvent("listenModeQuery", () => {
        if (isListenModeCapturing()) return;
        const s = stateRef.current;
        if (!s.isLoading && (s.input.trim() || s.attachedFiles.length > 0)) void submit();
      }),
    [stateRef, submit],
  );

  useEffect(() => {
    shortcuts.registerInputRef(inputRef);
    shortcuts.registerAudioCallback(toggleMicrophone);
    shortcuts.registerScreenshotCallback(captureScreenshot);
  }, [shortcuts, inputRef, toggleMicrophone, captureScreenshot]);
}
