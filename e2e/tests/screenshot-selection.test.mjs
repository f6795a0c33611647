// The area-selection page in the real selection windows on a screen split into
// two monitors: a drag with the pointer arrives as the cropped PNG, Escape
// cancels on every monitor, and the page there may call core commands only.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { ARTIFACTS } from "../lib/dashboard.mjs";
import { settled, windowsSettled } from "../lib/screen.mjs";
import { dragOnScreen, keepCaptureEvents, selectionWindow, selectionWindowsShown } from "../lib/selection.mjs";

const run = (cmd, ...args) => execFileSync(cmd, args.map(String), { encoding: "utf8" }).trim();
const MONITORS = ["ombrix-e2e-sel-left", "ombrix-e2e-sel-right"];

function pngSize(base64) {
  const png = Buffer.from(base64, "base64");
  assert.equal(png.subarray(0, 8).toString("hex"), "89504e470d0a1a0a");
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

let app;
let mainHandle;

/** Starts a selection and makes the window over `monitor` the session's current one. */
async function openSelection(monitor) {
  await app.switchTo(mainHandle);
  await app.run(() => (window.__captureEvents = []));
  assert.equal(await app.invoke("start_screen_capture"), null);
  return selectionWindow(app, mainHandle, monitor);
}

// Real key input through the X server.
const xdo = (...args) => run("xdotool", ...args);

async function events() {
  await app.switchTo(mainHandle);
  return app.waitFor(() => (window.__captureEvents.length ? window.__captureEvents : null));
}

before(async () => {
  run("xrandr", "--setmonitor", `*${MONITORS[0]}`, "960/254x1080/286+0+0", "none");
  run("xrandr", "--setmonitor", MONITORS[1], "960/254x1080/286+960+0", "none");
  app = await startApp();
  await openProbe(app);
  mainHandle = (await app.windowHandles())[0];
  await keepCaptureEvents(app);
});
after(async () => {
  await app?.close();
  for (const m of MONITORS) {
    try {
      execFileSync("xrandr", ["--delmonitor", m], { stdio: "ignore" });
    } catch {}
  }
});

test("a pointer drag on the second monitor arrives as the PNG of that area", async () => {
  await openSelection(1);
  await dragOnScreen([960 + 300, 250], [960 + 100, 100], { release: false });
  // The layer mid-drag, for a look at the tint, the hint, the button and the rectangle.
  mkdirSync(ARTIFACTS, { recursive: true });
  // Taken once the layer draws the rectangle the drag has reached and has come to rest.
  await app.waitFor(() => {
    const rect = document.querySelector("[data-testid=selection-rect]");
    return rect?.style.width === "200px" && rect.style.height === "150px";
  });
  await settled(app);
  await windowsSettled("Screen Capture");
  execFileSync("import", ["-window", "root", join(ARTIFACTS, "selection-layer.png")]);
  xdo("mouseup", 1);

  const got = await events();
  assert.deepEqual(
    got.map((e) => e.name),
    ["captured-selection"],
  );
  assert.deepEqual(pngSize(got[0].payload), { width: 200, height: 150 });
});

test("a drag under 10 pixels, and Escape, close the selection on every monitor", async () => {
  await openSelection(1);
  await dragOnScreen([960 + 50, 50], [960 + 59, 250]);
  assert.deepEqual(await events(), [{ name: "capture-closed", payload: null }]);

  // The window on the first monitor takes the keyboard focus.
  await openSelection(0);
  xdo("key", "Escape");
  assert.deepEqual(await events(), [{ name: "capture-closed", payload: null }]);
  assert.equal(await selectionWindowsShown(0), true);
});

test("the selection page may call core commands but no extension operation", async () => {
  await openSelection(0);
  // `app.invoke` calls from the session's current window: the selection window.
  assert.equal(await app.invoke("get_app_version"), "0.2.0");
  for (const [op, args] of [
    ["plugin:sql|select", { db: "sqlite:ombrix.db", query: "SELECT 1", values: [] }],
    ["plugin:event|listen", { event: "captured-selection" }],
    ["plugin:clipboard|write_text", { text: "x" }],
  ])
    await assert.rejects(app.invoke(op, args), new RegExp(`Command ${op.replace("|", "\\|")} not allowed by ACL`));
  assert.equal(await app.invoke("close_overlay_window", { reason: "User cancelled" }), null);
  assert.deepEqual(await events(), [{ name: "capture-closed", payload: null }]);
});
