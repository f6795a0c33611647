// The capture road of the ask flow: a whole-monitor grab answered at once, or
// an area selection whose picture arrives later by event. Every window gets
// the selection events; only the window waiting for a capture it started acts.
import { useCallback, useRef, useState } from "react";
import { capture } from "@/lib/core";
import type { ScreenshotConfig } from "@/lib/storage";
import { useCoreEvents } from "./useCoreEvents";
import { useLatest } from "./useLatest";

export const CAPTURE_FAILED_MESSAGE = "Failed to capture screenshot. Please try again.";
/** How long a handled selection keeps a second delivery of it from counting again. */
export const SELECTION_HANDLED_HOLD_MS = 100;

export interface ScreenshotCaptureOptions {
  /** The current setting; read when a capture starts and when its picture arrives. */
  screenshotConfiguration: ScreenshotConfig;
  /** Takes the picture: with a prompt it is asked about at once, without it is attached. */
  handleScreenshotSubmit: (base64: string, prompt?: string) => Promise<void> | void;
  /** Shows a failure to the user. */
  onError: (message: string) => void;
}

export function useScreenshotCapture({
  screenshotConfiguration,
  handleScreenshotSubmit,
  onError,
}: ScreenshotCaptureOptions) {
  const [isScreenshotLoading, setIsScreenshotLoading] = useState(false);
  const config = useLatest(screenshotConfiguration);
  const submit = useLatest(handleScreenshotSubmit);
  const reportError = useLatest(onError);

  const awaiting = useRef(false);
  const handling = useRef(false);
  const selectionOpen = useRef(false);
  // A start while our own selection is still open makes the core end that one
  // first with "capture-closed": that event is not the end of the new capture.
  const replacedClosesPending = useRef(0);

  const deliver = useCallback(
    (base64: string) => {
      const c = config.current;
      return c.mode === "auto" ? submit.current(base64, c.autoPrompt) : submit.current(base64);
    },
    [config, submit],
  );

  const end = () => {
    setIsScreenshotLoading(false);
    awaiting.current = false;
    handling.current = false;
    selectionOpen.current = false;
  };

  const captureScreenshot = useCallback(async () => {
    const c = config.current;
    awaiting.current = true;
    setIsScreenshotLoading(true);
    if (c.enabled) {
      try {
        await deliver(await capture.captureToBase64());
        awaiting.current = false;
      } catch (err) {
        console.error("Failed to capture screenshot:", err);
        reportError.current(CAPTURE_FAILED_MESSAGE);
        end();
      } finally {
        setIsScreenshotLoading(false);
      }
      return;
    }
    handling.current = false;
    const replacing = selectionOpen.current;
    if (replacing) replacedClosesPending.current += 1;
    selectionOpen.current = true;
    try {
      await capture.startScreenCapture();
    } catch (err) {
      console.error("Failed to start screen capture:", err);
      reportError.current(CAPTURE_FAILED_MESSAGE);
      end();
    } finally {
      if (replacing) replacedClosesPending.current = 0;
    }
  }, [config, deliver, reportError]);

  useCoreEvents(
    {
      [capture.CAPTURED_SELECTION_EVENT]: async (payload) => {
        if (!awaiting.current || handling.current) return;
        handling.current = true;
        try {
          await deliver(String(payload));
        } catch (err) {
          console.error("Error processing selection:", err);
        } finally {
          setIsScreenshotLoading(false);
          awaiting.current = false;
          selectionOpen.current = false;
          setTimeout(() => (handling.current = false), SELECTION_HANDLED_HOLD_MS);
        }
      },
      [capture.CAPTURE_CLOSED_EVENT]: () => {
        if (replacedClosesPending.current > 0) {
          replacedClosesPending.current -= 1;
          return;
        }
        end();
      },
    },
    (err) => console.error("Failed to listen to the screen capture's events:", err),
  );

  return { captureScreenshot, isScreenshotLoading };
}
