// The area-selection windows of a screenshot: the one over a monitor, and
// drags and counts on the screen through the X server (monitor 1 starts at x 960).
import { execFileSync } from "node:child_process";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdo = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();

/** From now on the page keeps the selection's events ("captured-selection", "capture-closed") in window.__captureEvents. */
export async function keepCaptureEvents(app) {
  await app.run(async () => {
    const { core } = window.__ombrixE2E;
    window.__captureEvents = [];
    for (const name of ["captured-selection", "capture-closed"])
      await core.listen(name, (payload) => window.__captureEvents.push({ name, payload }));
  });
}

/**
 * Waits for the selection window over `monitor` to show its selection layer,
 * and answers its WebDriver handle; the session is left on that window.
 */
export async function selectionWindow(app, mainHandle, monitor) {
  const want = `capture-overlay-${monitor}`;
  const end = Date.now() + 10000;
  while (Date.now() < end) {
    for (const h of await app.windowHandles()) {
      if (h === mainHandle) continue;
      await app.switchTo(h);
      const label = await app.run(() => window.__ombrix?.label ?? null).catch(() => null);
      if (label === want) {
        await app.waitFor(() => !!document.querySelector("[data-testid=selection-layer]"));
        return h;
      }
    }
    await sleep(100);
  }
  throw new Error(`no window ${want}`);
}

/** A drag with the real pointer from `from` to `to` (screen coordinates), released unless `release` is false. */
export async function dragOnScreen(from, to, { release = true } = {}) {
  xdo("mousemove", from[0], from[1]);
  await sleep(50);
  xdo("mousedown", 1);
  for (let i = 1; i <= 5; i++) {
    xdo(
      "mousemove",
      Math.round(from[0] + ((to[0] - from[0]) * i) / 5),
      Math.round(from[1] + ((to[1] - from[1]) * i) / 5),
    );
    await sleep(30);
  }
  if (release) xdo("mouseup", 1);
}

/** True once exactly `count` selection windows are shown, false if not within `timeout` ms. */
export async function selectionWindowsShown(count, timeout = 10000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    let ids = [];
    try {
      ids = xdo("search", "--onlyvisible", "--name", "^Screen Capture$").split("\n").filter(Boolean);
    } catch {} // xdotool fails when it finds nothing
    if (ids.length === count) return true;
    await sleep(100);
  }
  return false;
}
