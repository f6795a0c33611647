// The geometry of an area selection: page pixels while dragging, physical
// pixels for the core.
import type { SelectionCoords } from "@/lib/core";

export interface Point {
  x: number;
  y: number;
}

export interface PageRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Smaller selections (in page pixels, either side) cancel instead of capturing. */
export const MIN_SELECTION_PX = 10;

/** The rectangle spanned by the press point and the current point. */
export function spanRect(start: Point, end: Point): PageRect {
  return {
    left: Math.min(start.x, end.x),
    top: Math.min(start.y, end.y),
    width: Math.abs(end.x - start.x),
    height: Math.abs(end.y - start.y),
  };
}

export function isLargeEnough(rect: PageRect): boolean {
  return rect.width >= MIN_SELECTION_PX && rect.height >= MIN_SELECTION_PX;
}

/**
 * Page pixels to physical pixels of the monitor: the selection window covers
 * the monitor exactly, so only the device-pixel ratio separates them.
 */
export function toPhysical(rect: PageRect, devicePixelRatio: number): SelectionCoords {
  const ratio = Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  const scale = (v: number) => Math.max(0, Math.round(v * ratio));
  return { x: scale(rect.left), y: scale(rect.top), width: scale(rect.width), height: scale(rect.height) };
}
