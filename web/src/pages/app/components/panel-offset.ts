// Where the bar's popovers open: 8 px below the bar, and below the warning
// strip while it shows (on X11 always), so that no panel hides the warning.
import { showsVisibleWarning, useAppContext } from "@/contexts";

export const PANEL_GAP_PX = 8;
/**
 * How much further down a panel opens while the warning strip shows: the
 * strip's 24 px and the 1 px by which the bar reaches below the 8 px gap.
 */
export const WARNING_STRIP_CLEARANCE_PX = 25;

export function panelOffset(belowWarning: boolean): number {
  return PANEL_GAP_PX + (belowWarning ? WARNING_STRIP_CLEARANCE_PX : 0);
}

/**
 * The side offset of a popover anchored in the bar; `inset` is how far its
 * anchor's bottom edge stands above the question field's.
 */
export function usePanelOffset(inset = 0): number {
  return inset + panelOffset(showsVisibleWarning(useAppContext()));
}

/** The height of a panel's scroll area: the window less `rem` and less what the offset adds below the bar. */
export function scrollAreaHeight(rem: number, offset: number, inset = 0): string {
  return `calc(100vh - ${rem}rem - ${offset - inset - PANEL_GAP_PX}px)`;
}

/** What the bar's wide panels share: they open below the bar, as wide as it, and are never pushed off the window's edge. */
export const BAR_PANEL = { side: "bottom", collisionPadding: 0, className: "w-screen max-w-[600px] p-0" } as const;
