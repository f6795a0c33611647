// This window and its neighbours: dragging, size, stacking, capture protection, pasting.
import { invoke } from "./invoke";

/** Starts moving this window with the pointer (call from a mousedown on a drag region). */
export function startDragging(): Promise<void> {
  return invoke<void>("plugin:window|start_dragging");
}

export function toggleMaximize(): Promise<void> {
  return invoke<void>("plugin:window|toggle_maximize");
}

/** Sets the calling window's height in logical pixels. */
export const setWindowHeight = (height: number): Promise<void> => invoke<void>("set_window_height", { height });

export const setAppIconVisibility = (visible: boolean): Promise<void> =>
  invoke<void>("set_app_icon_visibility", { visible });

export const setAlwaysOnTop = (enabled: boolean): Promise<void> => invoke<void>("set_always_on_top", { enabled });

/** Keeps the windows out of screen captures; rejects where the platform cannot. */
export const setContentProtected = (enabled: boolean): Promise<void> =>
  invoke<void>("set_content_protected", { enabled });

/** Presses the paste key in the window that has the focus. */
export const simulatePaste = (): Promise<void> => invoke<void>("simulate_paste");

export const openDashboard = (): Promise<void> => invoke<void>("open_dashboard");
