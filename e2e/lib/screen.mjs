// Screenshots of the real windows as X shows them (composited), kept as test artifacts.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { grabSettled, windowId } from "./pixels.mjs";

const OVERLAY_TITLE = "Ombrix - AI Assistant";

const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();

/** The geometry of the first window with this exact title. */
export function windowGeometry(title) {
  const id = xdotool("search", "--name", `^${title}$`).split("\n")[0];
  const out = xdotool("getwindowgeometry", "--shell", id);
  return Object.fromEntries(
    out
      .split("\n")
      .map((l) => l.split("="))
      .map(([k, v]) => [k, Number(v)]),
  );
}

/** Waits until the page has painted (two animation frames). */
export async function painted(app) {
  await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true)))));
}

/**
 * Waits until the page has come to rest: every animation and transition that
 * ends has ended, and the document reads the same on either side of two
 * animation frames (so its last change has been painted). Endless animations
 * (a spinner, a pulsing icon) are left running.
 */
export async function settled(app) {
  await app.waitFor(async () => {
    const ending = () =>
      document
        .getAnimations()
        .filter((a) => a.playState === "running" && a.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(ending().map((a) => a.finished.catch(() => null)));
    const before = document.documentElement.outerHTML;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    return ending().length === 0 && document.documentElement.outerHTML === before;
  });
}

/**
 * Waits until every shown window titled `title` shows the same pixels in two
 * grabs in a row (WebKit may present a frame well after the page painted it),
 * or `timeout` ms have passed: a window that animates is taken as it is then.
 */
export async function windowsSettled(title, { timeout = 3000 } = {}) {
  let ids = [];
  try {
    ids = xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n").filter(Boolean);
  } catch {} // xdotool fails when nothing matches
  for (const id of ids) await grabSettled(id, { timeout }).catch(() => {});
}

/**
 * A PNG of the overlay window (its current size) as the screen shows it, taken
 * once the window has stopped changing (WebKit may present a frame well after
 * the page updated), or after 3 s; saved under the artifacts folder when one is set.
 */
export async function shootOverlay(name) {
  // A window that animates (a spinner, a pulsing icon) never settles: it is taken as it is then.
  await grabSettled(windowId(OVERLAY_TITLE), { timeout: 3000 }).catch(() => {});
  const g = windowGeometry(OVERLAY_TITLE);
  const png = execFileSync("import", ["-window", "root", "-crop", `${g.WIDTH}x${g.HEIGHT}+${g.X}+${g.Y}`, "png:-"]);
  const dir = process.env.OMBRIX_E2E_ARTIFACTS;
  if (dir) {
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${name}.png`), png);
  }
  return { png, geometry: g };
}

/** Number of distinct colours in a PNG. */
export function colourCount(png) {
  return Number(execFileSync("convert", ["png:-", "-format", "%k", "info:"], { input: png, encoding: "utf8" }));
}
