// A screenshot held for the assistant's next answered clip.
import { useCallback, useState } from "react";
import { capture } from "@/lib/core";
import { useLatest } from "../useLatest";

export function useScreenshotAttach() {
  /** Bare Base64 PNG; empty while none is held. */
  const [screenshot, setScreenshot] = useState("");
  const [isTakingScreenshot, setIsTakingScreenshot] = useState(false);
  const held = useLatest(screenshot);

  const takeScreenshot = useCallback(async () => {
    setIsTakingScreenshot(true);
    try {
      setScreenshot(await capture.captureToBase64());
    } catch (err) {
      console.error("Failed to capture screenshot:", err);
    } finally {
      setIsTakingScreenshot(false);
    }
  }, []);
  const dropScreenshot = useCallback(() => setScreenshot(""), []);

  /** The held screenshot as the images of an answer, handed over once: it is no longer held. */
  const takeHeld = useCallback((): string[] => {
    const png = held.current;
    setScreenshot("");
    return png ? [png] : [];
  }, [held]);

  return { screenshot, isTakingScreenshot, takeScreenshot, dropScreenshot, takeHeld };
}
