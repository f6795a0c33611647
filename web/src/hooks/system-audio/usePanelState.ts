// The assistant's panel: whether it is open, and the error line it shows.
import { useCallback, useEffect, useState } from "react";

export interface PanelState {
  error: string;
  isPopoverOpen: boolean;
  setError: (error: string) => void;
  setIsPopoverOpen: (open: boolean) => void;
  /** Shows `error` with the panel open. */
  showError: (error: string) => void;
}

export function usePanelState(): PanelState {
  const [error, setError] = useState("");
  const [isPopoverOpen, setIsPopoverOpen] = useState(false);
  const showError = useCallback((text: string) => {
    setError(text);
    setIsPopoverOpen(true);
  }, []);
  return { error, isPopoverOpen, setError, setIsPopoverOpen, showError };
}

/** The panel opens and closes with `shouldOpen`, and the window grows and shrinks with it. */
export function usePanelFollows(
  shouldOpen: boolean,
  setIsPopoverOpen: (open: boolean) => void,
  resizeWindow: (expanded: boolean) => Promise<void>,
) {
  useEffect(() => {
    setIsPopoverOpen(shouldOpen);
    void resizeWindow(shouldOpen);
  }, [shouldOpen, setIsPopoverOpen, resizeWindow]);
}
