// The dashboard's drag strip lies over the top of the sidebar and the page.
// Controls that reach into it are lifted above it so they stay clickable;
// everything else there drags the window.

/** Pixels. */
export const DRAG_STRIP_HEIGHT = 40;

/** Classes that lift a control lying where the drag strip is above the strip. */
export const ABOVE_DRAG_STRIP = "relative z-50";
