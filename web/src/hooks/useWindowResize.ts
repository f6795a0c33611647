// The overlay window's height: the bar alone (54), the bar with the warning
// strip (78), or expanded for an open popover or panel (600).
import { useCallback, useEffect, useRef } from "react";
import { showsVisibleWarning, useAppContext } from "@/contexts";
import { appWindow } from "@/lib/core";
import { isAnyPopoverOpen } from "@/lib/popovers";

export const BAR_HEIGHT = 54;
export const BAR_WITH_WARNING_HEIGHT = 78;
export const EXPANDED_HEIGHT = 600;
/** How long after the end of a drag the window collapses. */
export const DRAG_END_COLLAPSE_MS = 100;
/** Marks the elements that drag the window. */
export const DRAG_REGION_ATTRIBUTE = "data-drag-region";

export function collapsedHeight(withWarning: boolean): number {
  return withWarning ? BAR_WITH_WARNING_HEIGHT : BAR_HEIGHT;
}

export function setWindowHeight(height: number): Promise<void> {
  return appWindow.setWindowHeight(height).catch((err) => console.error("Failed to resize window:", err));
}

/** `resizeWindow(true)` expands the window; `resizeWindow(false)` collapses it unless a floating layer is open. */
export function useWindowResize() {
  const app = useAppContext();
  const warning = showsVisibleWarning(app);
  const warningRef = useRef(warning);
  warningRef.current = warning;

  const resizeWindow = useCallback(async (expanded: boolean) => {
    if (expanded) return setWindowHeight(EXPANDED_HEIGHT);
    if (isAnyPopoverOpen()) return;
    return setWindowHeight(collapsedHeight(warningRef.current));
  }, []);

  useEffect(() => {
    const collapseIfClosed = () => {
      if (!isAnyPopoverOpen()) void resizeWindow(false);
    };
    // The window collapses when the last floating layer closes. A change while
    // none was open is no closing: a layer asked for but not yet mounted (its
    // code still loading) must not have its window collapsed under it.
    let layerOpen = isAnyPopoverOpen();
    const observer = new MutationObserver((records) => {
      const relevant = records.some(
        (r) => r.type === "childList" || (r.type === "attributes" && r.attributeName === "data-state"),
      );
      if (!relevant) return;
      const wasOpen = layerOpen;
      layerOpen = isAnyPopoverOpen();
      if (wasOpen) collapseIfClosed();
    });
    observer.observe(document.body, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ["data-state"],
    });

    let pressedInDragRegion = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onDown = (e: MouseEvent) => {
      pressedInDragRegion = e.target instanceof Element && e.target.closest(`[${DRAG_REGION_ATTRIBUTE}]`) !== null;
    };
    const onUp = () => {
      if (!pressedInDragRegion) return;
      pressedInDragRegion = false;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(collapseIfClosed, DRAG_END_COLLAPSE_MS);
    };
    document.addEventListener("mousedown", onDown, true);
    window.addEventListener("mouseup", onUp, true);
    return () => {
      observer.disconnect();
      document.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("mouseup", onUp, true);
      if (timer !== null) clearTimeout(timer);
    };
  }, [resizeWindow]);

  return { resizeWindow };
}
