// Screen capture in the core: whole-monitor grabs and the area selection.
import { invoke } from "./invoke";

/** A rectangle in physical pixels relative to a monitor's top-left corner. */
export interface SelectionCoords {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Bare Base64 PNG of the monitor under the calling window. */
export const captureToBase64 = (): Promise<string> => invoke<string>("capture_to_base64");

/** Grabs every monitor and opens one selection window over each; the area comes in "captured-selection". */
export const startScreenCapture = (): Promise<void> => invoke<void>("start_screen_capture");

/** Crops the grab of monitor `monitorIndex`; the core closes the selection windows and sends "captured-selection". */
export const captureSelectedArea = (coords: SelectionCoords, monitorIndex: number): Promise<string> =>
  invoke<string>("capture_selected_area", { coords, monitorIndex });

/** Closes every selection window; the core sends "capture-closed". */
export const closeOverlayWindow = (): Promise<void> =>
  invoke<void>("close_overlay_window", { reason: "User cancelled" });

export const CAPTURED_SELECTION_EVENT = "captured-selection";
export const CAPTURE_CLOSED_EVENT = "capture-closed";
