// The area-selection layer shown by a selection window over one monitor: the
// user drags a rectangle, which the core crops from its grab of that monitor.
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { MousePointer2 } from "lucide-react";
import { capture } from "@/lib/core";
import { isLargeEnough, spanRect, toPhysical, type PageRect, type Point } from "./selection";

interface OverlayProps {
  /** The monitor this window covers (the number in its label). */
  monitorIndex: number;
}

const POINTER_PAD_PX = 6;

function cancelSelection() {
  // The core closes the selection windows on every monitor; nothing to do when it cannot.
  capture.closeOverlayWindow().catch(() => {});
}

function isEscape(e: KeyboardEvent): boolean {
  return e.key === "Escape" || e.keyCode === 27;
}

export function Overlay({ monitorIndex }: OverlayProps) {
  const [rect, setRect] = useState<PageRect | null>(null);
  const [pointer, setPointer] = useState<Point | null>(null);
  const selecting = useRef(false);
  const start = useRef<Point>({ x: 0, y: 0 });

  const cancel = useCallback(() => {
    selecting.current = false;
    cancelSelection();
  }, []);

  // The system pointer is hidden over the whole page; the layer draws its own.
  useEffect(() => {
    const root = document.documentElement;
    root.style.setProperty("--cursor-type", "none");
    return () => {
      root.style.removeProperty("--cursor-type");
    };
  }, []);

  // Escape is taken before any other handler of the window, the document or the body sees it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isEscape(e)) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      cancel();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [cancel]);

  const onMouseDown = (e: ReactMouseEvent) => {
    if (e.button !== 0) return;
    const p = { x: e.clientX, y: e.clientY };
    selecting.current = true;
    start.current = p;
    setPointer(p);
    setRect({ left: p.x, top: p.y, width: 0, height: 0 });
  };

  const onMouseMove = (e: ReactMouseEvent) => {
    const p = { x: e.clientX, y: e.clientY };
    setPointer(p);
    if (selecting.current) setRect(spanRect(start.current, p));
  };

  const onMouseUp = (e: ReactMouseEvent) => {
    if (!selecting.current) return;
    selecting.current = false;
    const final = spanRect(start.current, { x: e.clientX, y: e.clientY });
    setRect(final);
    if (!isLargeEnough(final)) {
      cancel();
      return;
    }
    capture
      .captureSelectedArea(toPhysical(final, window.devicePixelRatio || 1), monitorIndex)
      .catch((err) => console.error("Error capturing selected area", err));
  };

  return (
    <div
      data-testid="selection-layer"
      data-monitor={monitorIndex}
      className="fixed inset-0 select-none bg-[rgba(15,23,42,0.35)] backdrop-blur-[2px]"
      onMouseDown={onMouseDown}
      onMouseMove={onMouseMove}
      onMouseUp={onMouseUp}
    >
      <div className="pointer-events-none absolute left-1/2 top-5 -translate-x-1/2 whitespace-nowrap rounded-lg bg-black/70 px-4 py-2 text-sm text-white shadow-lg">
        <span className="font-bold">Screen Capture:</span> Click and drag to select area · Press ESC to cancel
      </div>
      <button
        type="button"
        className="absolute right-5 top-5 rounded-lg bg-red-600 px-4 py-2 text-sm font-medium text-white shadow-lg hover:bg-red-700"
        onMouseDown={(e) => {
          e.stopPropagation();
          cancel();
        }}
      >
        Cancel (ESC)
      </button>
      {rect ? (
        <>
          <div
            data-testid="selection-rect"
            className="pointer-events-none absolute z-[4000] rounded-3xl rounded-br-none border-2 border-primary-foreground bg-primary/10"
            style={{ left: rect.left, top: rect.top, width: rect.width, height: rect.height }}
          />
          <div
            className="pointer-events-none absolute z-[4000] rounded-3xl rounded-br-none border-[0.5px] border-black bg-primary/5"
            style={{ left: rect.left, top: rect.top, width: rect.width, height: rect.height }}
          />
        </>
      ) : null}
      {pointer ? (
        // The padding keeps the shadow inside the element's box, so a move repaints all of it.
        <div
          aria-hidden="true"
          className="pointer-events-none absolute z-[9999] animate-fade-in p-1.5"
          style={{ left: pointer.x - 2 - POINTER_PAD_PX, top: pointer.y - 2 - POINTER_PAD_PX }}
        >
          <MousePointer2 className="size-5 fill-secondary stroke-primary drop-shadow-[0_1px_3px_rgba(0,0,0,0.9)]" />
        </div>
      ) : null}
    </div>
  );
}
