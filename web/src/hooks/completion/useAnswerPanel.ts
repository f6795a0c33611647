// The answer panel under the bar: open while an answer is asked for, shown or
// kept engaged; the window grows while it or another popover is open; it
// follows the answer's end and scrolls with the arrow keys.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { getResponseSettings } from "@/lib/storage";
import { useLatest } from "../useLatest";
import { useFollowEnd } from "../useFollowEnd";
import { useWindowResize } from "../useWindowResize";
import type { CompletionStore } from "./useCompletionState";

export const SCROLL_STEP_PX = 100;

interface AnswerPanelParts {
  store: CompletionStore;
  /** Whether another popover of the bar is open: the window grows for it too. */
  otherPopoverOpen: boolean;
  focusInput: () => void;
  /** Ends the answer being asked for. */
  cancel: () => void;
}

export function useAnswerPanel({ store: { state, setState }, otherPopoverOpen, focusInput, cancel }: AnswerPanelParts) {
  const { resizeWindow } = useWindowResize();
  const [keepEngaged, setKeepEngaged] = useState(false);
  const [messageHistoryOpen, setMessageHistoryOpen] = useState(false);
  const scrollAreaRef = useRef<HTMLDivElement | null>(null);
  const keepEngagedRef = useLatest(keepEngaged);

  const isPopoverOpen = state.isLoading || state.response !== "" || state.error !== null || keepEngaged;

  /** Closes the panel: ends the answer and clears the question, unless the panel is kept engaged. */
  const reset = useCallback(() => {
    if (keepEngagedRef.current) return;
    cancel();
    setState({ input: "", response: "", error: null, attachedFiles: [] });
  }, [cancel, keepEngagedRef, setState]);

  const expanded = isPopoverOpen || messageHistoryOpen || otherPopoverOpen;
  useEffect(() => {
    void resizeWindow(expanded);
  }, [expanded, resizeWindow]);

  // The panel follows the answer's end as it is laid out, until the user scrolls up.
  // The setting is read as each answer starts.
  const answering = state.response !== "";
  const autoScroll = useMemo(() => answering && getResponseSettings().autoScroll, [answering]);
  useFollowEnd(scrollAreaRef, autoScroll && isPopoverOpen && !keepEngaged);

  useEffect(() => {
    if (!isPopoverOpen) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        e.stopPropagation();
        scrollAreaRef.current?.scrollBy?.({
          top: e.key === "ArrowDown" ? SCROLL_STEP_PX : -SCROLL_STEP_PX,
          behavior: "smooth",
        });
      } else if ((e.ctrlKey || e.metaKey) && e.key === "k") {
        e.preventDefault();
        setKeepEngaged((k) => !k);
        focusInput();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [isPopoverOpen, focusInput]);

  return {
    isPopoverOpen,
    keepEngaged,
    setKeepEngaged,
    messageHistoryOpen,
    setMessageHistoryOpen,
    scrollAreaRef,
    resizeWindow,
    reset,
  };
}
