import { useCallback, useEffect, useRef, useState } from "react";
import { clipboard } from "@/lib/core";

export const COPIED_DISPLAY_MS = 2000;

/**
 * Copies `text` through the core's clipboard; `isCopied` holds for 2 s after a
 * success. `text` may be a function that gives the text at the moment of copying.
 */
export function useCopyToClipboard({ text }: { text: string | (() => string) }) {
  const [isCopied, setIsCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const handleCopy = useCallback(async () => {
    try {
      await clipboard.writeText(typeof text === "function" ? text() : text);
    } catch {
      console.error("Failed to copy to clipboard.");
      return;
    }
    if (timer.current !== null) clearTimeout(timer.current);
    setIsCopied(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setIsCopied(false);
    }, COPIED_DISPLAY_MS);
  }, [text]);

  return { isCopied, handleCopy };
}
