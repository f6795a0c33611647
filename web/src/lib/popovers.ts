// Floating layers of the component library (popovers, select lists, menus).
/** The id every popover content carries: the overlay closes open popovers by it. */
export const POPOVER_CONTENT_ID = "popover-content";

const FLOATING_LAYER = "[data-radix-popper-content-wrapper]";

/** True while any popover, drop-down list or menu is mounted in the page. */
export function isAnyPopoverOpen(): boolean {
  return document.querySelector(FLOATING_LAYER) !== null;
}

/** Closes open popovers at once, without waiting for their owners: hides the content and marks the triggers closed. */
export function forceClosePopovers(): void {
  const content = document.getElementById(POPOVER_CONTENT_ID);
  if (content) {
    content.style.display = "none";
    content.setAttribute("data-state", "closed");
  }
  document.querySelectorAll('[data-slot="popover-trigger"]').forEach((t) => t.setAttribute("data-state", "closed"));
}
