// X11 helpers for end-to-end tests that drive windows through the X server:
// xdotool for input and geometry, and waits on what the server reports
// rather than on fixed delays.
import { execFileSync } from "node:child_process";

export const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The window's frame position and size as the server reports them: { X, Y, WIDTH, HEIGHT }. */
export function geometry(id) {
  const out = xdotool("getwindowgeometry", "--shell", id);
  return Object.fromEntries(
    out
      .split("\n")
      .map((l) => l.split("="))
      .map(([k, v]) => [k, Number(v)]),
  );
}

/** Polls `check` until it answers something truthy; on timeout answers the last value it saw. */
export async function pollUntil(check, { timeout = 20000, interval = 20 } = {}) {
  const end = Date.now() + timeout;
  let last = await check();
  while (!last && Date.now() < end) {
    await sleep(interval);
    last = await check();
  }
  return last;
}

/**
 * The id of the visible window titled `title`, once the window manager has
 * taken it over (it set WM_STATE to Normal). Before that, moves asked of the
 * window manager are lost: it places the window itself when it adopts it.
 */
export async function managedWindow(title, { timeout = 20000 } = {}) {
  const id = await pollUntil(
    () => {
      let ids;
      try {
        ids = xdotool("search", "--onlyvisible", "--name", `^${title}$`).split("\n").filter(Boolean);
      } catch {
        return null; // none visible yet
      }
      return ids.find((w) =>
        /window state: Normal/.test(execFileSync("xprop", ["-id", w, "WM_STATE"], { encoding: "utf8" })),
      );
    },
    { timeout, interval: 50 },
  );
  if (!id) throw new Error(`no managed window titled "${title}" within ${timeout} ms`);
  return id;
}
