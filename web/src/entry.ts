// Every window loads the same page; its label decides what it shows.

export type WindowInterface =
  /** The area-selection layer of one monitor. */
  | { kind: "capture"; monitorIndex: number }
  /** The routed application (bar at "/", dashboard pages elsewhere) inside the app contexts. */
  | { kind: "app"; showDownloadToast: boolean };

export const CAPTURE_LABEL_PREFIX = "capture-overlay-";
/** The window of the dashboard, created hidden at start. */
export const DASHBOARD_LABEL = "dashboard";

/** The paths that show the overlay bar. */
export const BAR_PATHS = ["/", "/index.html"];

/** The monitor index of a selection window: the number at the start of the label's third part, else 0. */
export function monitorIndexOf(label: string): number {
  const part = label.split("-")[2] ?? "";
  const digits = /^\d+/.exec(part);
  return digits ? Number.parseInt(digits[0], 10) : 0;
}

export function chooseInterface(label: string): WindowInterface {
  if (label.startsWith(CAPTURE_LABEL_PREFIX)) return { kind: "capture", monitorIndex: monitorIndexOf(label) };
  return { kind: "app", showDownloadToast: label === DASHBOARD_LABEL };
}
