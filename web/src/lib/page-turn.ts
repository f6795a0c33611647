// Long work done in slices gives the page its turn between them. A task of
// its own lets input and page calls in, but WebKit draws a frame only when
// it gets to it between tasks: while slices follow one another without a
// pause, frames can wait for seconds. So once a frame is overdue the next
// slice waits until one has been drawn.
import { afterNextPaint } from "./after-paint";

/** The longest slices may run one after another without a frame between them. */
export const FRAME_DUE_MS = 50;

let watching = false;
/** When the frame watched for was asked for, and when the last one came. */
let askedAt = 0;
let lastFrameAt = 0;

/**
 * True when the page has been waiting for a frame for over FRAME_DUE_MS.
 * Watches for the next frame from the first call on.
 */
export function frameOverdue(): boolean {
  if (typeof requestAnimationFrame !== "function") return false;
  const now = performance.now();
  if (!watching) {
    watching = true;
    askedAt = now;
    requestAnimationFrame(() => {
      watching = false;
      lastFrameAt = performance.now();
    });
    return false;
  }
  return now - Math.max(askedAt, lastFrameAt) > FRAME_DUE_MS;
}

/** Runs `fn` in a task of its own: at once, or right after the next frame when one is overdue. */
export function nextTurn(fn: () => void): void {
  if (frameOverdue()) afterNextPaint(fn);
  else setTimeout(fn, 0);
}

/** nextTurn as a promise. */
export const pageTurn = (): Promise<void> => new Promise((resolve) => nextTurn(resolve));
