// Opens the dashboard window in a WebDriver session and takes screenshots of the screen.
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

export const ARTIFACTS = join(dirname(fileURLToPath(import.meta.url)), "..", "artifacts");

/** Shows the dashboard window and makes it the session's current window. */
export async function openDashboard(app) {
  const mainHandle = (await app.windowHandles())[0];
  const { handle } = await app.cmd("POST", "/window/new", { type: "window" });
  await app.switchTo(handle);
  await app.waitFor(() => document.readyState === "complete" && !!document.querySelector("[data-testid=sidebar]"));
  return { mainHandle, dashboardHandle: handle };
}

/** Navigates the current window inside the routed app without reloading it. */
export async function goTo(app, path) {
  await app.run((p) => {
    window.history.pushState({}, "", p);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, path);
}

/** A screenshot of the whole screen, after the page has painted twice. */
export async function screenshot(app, name) {
  await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 300)))));
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = join(ARTIFACTS, `${name}.png`);
  execFileSync("import", ["-window", "root", file]);
  return file;
}
