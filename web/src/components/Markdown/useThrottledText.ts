import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { frameOverdue, nextTurn } from "@/lib/page-turn";

/** The shortest pause between two renders of a growing text. */
const MIN_INTERVAL_MS = 16;
/** The longest: the newest text never waits longer than this. */
const MAX_INTERVAL_MS = 150;

/**
 * Follows `text`, but while it changes faster than it can be rendered, renders
 * at most once per interval that adapts to how long the last render took, so
 * that a very long answer never locks up the page. A `settled` text (the
 * stream has ended) is shown at once.
 */
export function useThrottledText(text: string, settled = false): string {
  const [shown, setShown] = useState(text);
  const timing = useRef({ committedAt: 0, cost: 0, renderStart: 0, measured: "" });
  if (timing.current.measured !== shown) timing.current.renderStart = performance.now();

  // Cost of rendering a new text: from the render to its commit.
  useLayoutEffect(() => {
    const t = timing.current;
    if (t.measured === shown) return;
    t.measured = shown;
    t.cost = performance.now() - t.renderStart;
  }, [shown]);

  useEffect(() => {
    if (text === shown) return;
    const t = timing.current;
    const interval = Math.min(MAX_INTERVAL_MS, Math.max(MIN_INTERVAL_MS, t.cost * 2));
    const wait = interval - (performance.now() - t.committedAt);
    let cancelled = false;
    const commit = () => {
      if (cancelled) return;
      t.committedAt = performance.now();
      setShown(text);
    };
    if (settled || (wait <= 0 && !frameOverdue())) {
      commit();
      return;
    }
    // While the page waits for a frame, the next text waits for it too: renders
    // that follow one another closely would otherwise hold frames back.
    const timer = setTimeout(() => nextTurn(commit), Math.max(0, wait));
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [text, shown, settled]);

  return settled ? text : shown;
}
