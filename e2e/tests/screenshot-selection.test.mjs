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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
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

// Real pointer and key input through the X server, in screen coordinates
// (monitor 1 starts at x 960).
const xdo = (...args) => run("xdotool", ...args);
async function dragOnScreen(from, to, { release = true } = {}) {
  xdo("mousemove", from[0], from[1]);
  await sleep(50);
  xdo("mousedown", 1);
  for (let i = 1; i <= 5; i++) {
    xdo("mousemove", Math.round(from[0] + ((to[0] - from[0]) * i) / 5), Math.round(from[1] + ((to[1] - from[1]) * i) / 5));
    await sleep(30);
  }
  if (release) xdo("mouseup", 1);
}

async function selectionWindowsGone(timeout = 10000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    try {
      xdo("search", "--onlyvisible", "--name", "^Screen Capture$");
    } catch {
      return true; // xdotool fails when it finds nothing
    }
    await sleep(100);
  }
  return false;
}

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
  await app.run(async () => {
    const { core } = window.__ombrixE2E;
    window.__captureEvents = [];
    for (const name of ["captured-selection", "capture-closed"])
      await core.listen(name, (payload) => window.__captureEvents.push({ name, payload }));
  });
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
  await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 300)))));
  execFileSync("import", ["-window", "root", join(ARTIFACTS, "selection-layer.png")]);
  xdo("mouseup", 1);

  const got = await events();
  assert.deepEqual(got.map((e) => e.name), ["captured-selection"]);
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
  assert.equal(await selectionWindowsGone(), true);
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
