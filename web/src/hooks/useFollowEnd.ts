// Keeps a scroll area at its end while what it shows grows (a streamed
// answer), as the page lays it out: it follows the rendered height, not the
// text's length, so it ends at the end even when formatting changes the
// height after the text came. Scrolling up stops the following; scrolling
// back to the end starts it again.
//
// The scroll to the end waits for the next frame: the frame that first lays
// out new content (the first burst of an answer, say) paints it where it
// stands, and the next one shows the end. Scrolling in the same frame would
// make that frame lay out and paint both places.
import { useEffect, type RefObject } from "react";

/** How close to the end counts as at the end (rounding of fractional heights). */
export const END_SLACK_PX = 4;

/**
 * While `active`, keeps the element of `viewportRef` scrolled to its end
 * whenever its content's size changes, unless the user has scrolled up. The
 * content is the viewport's first child. Each time `active` turns true the
 * following starts afresh. Each change is followed in the frame after it was
 * laid out, once per frame however many changes came.
 */
export function useFollowEnd(viewportRef: RefObject<HTMLElement | null>, active: boolean): void {
  useEffect(() => {
    const viewport = viewportRef.current;
    const content = viewport?.firstElementChild;
    if (!active || !viewport || !content || typeof ResizeObserver === "undefined") return;
    let following = true;
    let lastTop = viewport.scrollTop;
    const toEnd = () => {
      viewport.scrollTop = viewport.scrollHeight - viewport.clientHeight;
      lastTop = viewport.scrollTop;
    };
    // Only a move up leaves the end: content that grows moves nothing, and the
    // following's own scrolls only go down.
    const onScroll = () => {
      const top = viewport.scrollTop;
      if (viewport.scrollHeight - viewport.clientHeight - top <= END_SLACK_PX) following = true;
      else if (top < lastTop) following = false;
      lastTop = top;
    };
    let frame: number | null = null;
    const observer = new ResizeObserver(() => {
      if (!following || frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        if (following) toEnd();
      });
    });
    observer.observe(content);
    viewport.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      observer.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
      viewport.removeEventListener("scroll", onScroll);
    };
  }, [viewportRef, active]);
}
