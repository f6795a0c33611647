// Work that must not hold back a paint waits for it.

/** How long a hidden page, which draws no frames, is given instead. */
const HIDDEN_PAGE_WAIT_MS = 100;

/**
 * Calls `fn` once the page has drawn what was rendered before the call (right
 * after the next frame), or after a short wait in a hidden page.
 */
export function afterNextPaint(fn: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(fn, 0);
    return;
  }
  let called = false;
  const call = () => {
    if (called) return;
    called = true;
    clearTimeout(fallback);
    fn();
  };
  const fallback = setTimeout(call, HIDDEN_PAGE_WAIT_MS);
  requestAnimationFrame(() => setTimeout(call, 0));
}

/** afterNextPaint as a promise. */
export const nextPaint = (): Promise<void> => new Promise((resolve) => afterNextPaint(resolve));
