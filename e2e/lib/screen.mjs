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
