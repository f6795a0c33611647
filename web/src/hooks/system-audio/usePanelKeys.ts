// The keys of the assistant's open panel: the arrows scroll it, and in manual
// mode Enter, Space and Escape start, send and drop a recording.
import { useEffect, useRef } from "react";
import { useLatest } from "../useLatest";

export const SCROLL_STEP_PX = 100;

export interface PanelKeysState {
  isPopoverOpen: boolean;
  isContinuousMode: boolean;
  isRecordingInContinuousMode: boolean;
  isProcessing: boolean;
  isAIProcessing: boolean;
  startContinuousRecording: () => Promise<void>;
  manualStopAndSend: () => Promise<void>;
  ignoreContinuousRecording: () => Promise<void>;
}

const isTextField = (target: EventTarget | null) =>
  target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;

/** Listens to the keys while the panel is open; returns the ref of the area the arrows scroll. */
export function usePanelKeys(state: PanelKeysState) {
  const scrollAreaRef = useRef<HTMLDivElement | null>(null);
  const latest = useLatest(state);
  const { isPopoverOpen } = state;

  useEffect(() => {
    if (!isPopoverOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        const area = scrollAreaRef.current;
        if (!area) return;
        e.preventDefault();
        area.scrollBy?.({ top: e.key === "ArrowDown" ? SCROLL_STEP_PX : -SCROLL_STEP_PX, behavior: "smooth" });
        return;
      }
      const s = latest.current;
      if (!s.isContinuousMode || s.isProcessing || s.isAIProcessing) return;
      const recording = s.isRecordingInContinuousMode;
      // Typing into a field of the panel (a quick action, the context) never starts or sends a recording.
      if (e.key === "Enter" && !e.shiftKey && !e.metaKey && !e.ctrlKey && !isTextField(e.target)) {
        e.preventDefault();
        void (recording ? s.manualStopAndSend() : s.startContinuousRecording());
      } else if (e.key === "Escape" && recording) {
        e.preventDefault();
        void s.ignoreContinuousRecording();
      } else if (e.key === " " && !e.metaKey && !e.ctrlKey && !recording && !isTextField(e.target)) {
        e.preventDefault();
        void s.startContinuousRecording();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isPopoverOpen, latest]);

  return scrollAreaRef;
}
