// Opens the dashboard window in a WebDriver session and takes screenshots of it.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { settled, windowsSettled } from "./screen.mjs";
import { xdotool } from "./xwindow.mjs";

/** Where screenshots are kept: the run's artifacts folder when one is set, else e2e/artifacts. */
export const ARTIFACTS =
  process.env.OMBRIX_E2E_ARTIFACTS || join(dirname(fileURLToPath(import.meta.url)), "..", "artifacts");

export const DASHBOARD_TITLE = "Ombrix - Dashboard";

/** The X id of the dashboard window while it is shown, else null. */
export function shownDashboard() {
  try {
    return xdotool("search", "--onlyvisible", "--name", `^${DASHBOARD_TITLE}$`).split("\n")[0] || null;
  } catch {
    return null; // xdotool fails when nothing matches
  }
}

/**
 * Makes the dashboard window the session's current window, shown. The app hands
 * WebDriver its dashboard once; a later call takes the handle it already has.
 */
export async function openDashboard(app) {
  const [mainHandle, known] = await app.windowHandles();
  let handle = known;
  if (handle) {
    await app.switchTo(handle);
    await app.invoke("open_dashboard");
  } else {
    ({ handle } = await app.cmd("POST", "/window/new", { type: "window" }));
    await app.switchTo(handle);
  }
  await app.waitFor(() => document.readyState === "complete" && !!document.querySelector("[data-testid=sidebar]"));
  return { mainHandle, dashboardHandle: handle };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Hides the dashboard as its shortcut does, and waits until it is no longer shown. */
async function hideDashboard(app) {
  for (let attempt = 0; attempt < 3 && shownDashboard(); attempt++) {
    await app.invoke("toggle_dashboard");
    for (let i = 0; i < 50 && shownDashboard(); i++) await sleep(100);
  }
  if (shownDashboard()) throw new Error("the dashboard stays shown");
}

/**
 * Runs `steps` on the shown dashboard as a user would between opening and
 * hiding it, then hides it and returns to the window the session was on.
 * Answers what `steps` answers.
 */
export async function onDashboard(app, steps) {
  const { mainHandle } = await openDashboard(app);
  const answer = await steps();
  await app.switchTo(mainHandle);
  await hideDashboard(app);
  return answer;
}

/** Navigates the current window inside the routed app without reloading it. */
export async function goTo(app, path) {
  await app.run((p) => {
    window.history.pushState({}, "", p);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, path);
}

/** Waits until the page's scrolling column has reached its end (a smooth scroll there has ended). */
export async function scrolledToEnd(app) {
  await app.waitFor(() => {
    const column = document.querySelector("[data-page-scroll]");
    return !!column && column.scrollTop + column.clientHeight >= column.scrollHeight - 1;
  });
}

/**
 * A screenshot of the dashboard window (the whole screen when it is not shown),
 * once the page has come to rest and the window shows what it painted.
 */
export async function screenshot(app, name) {
  // The pointer off the window, so no hover shows; a hover fading out keeps the window's pixels changing.
  xdotool("mousemove", 0, 0);
  await settled(app);
  await windowsSettled(DASHBOARD_TITLE);
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = join(ARTIFACTS, `${name}.png`);
  execFileSync("import", ["-window", shownDashboard() ?? "root", file]);
  return file;
}
