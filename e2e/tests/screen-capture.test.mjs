// Screen capture in the real app on a screen split into two monitors: the
// grab of the monitor under the overlay, and the area selection with one
// window over each monitor, the selected area arriving as a PNG.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { windowsSettled } from "../lib/screen.mjs";
import { keepCaptureEvents } from "../lib/selection.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = (cmd, ...args) => execFileSync(cmd, args.map(String), { encoding: "utf8" }).trim();

// What the PNG's header says: its size, bit depth and colour type (6: RGBA).
function pngInfo(base64) {
  const png = Buffer.from(base64, "base64");
  assert.equal(png.subarray(0, 8).toString("hex"), "89504e470d0a1a0a");
  assert.equal(png.subarray(12, 16).toString(), "IHDR");
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20), bitDepth: png[24], colourType: png[25] };
}

function selectionWindows() {
  let ids = [];
  try {
    ids = run("xdotool", "search", "--onlyvisible", "--name", "^Screen Capture$").split("\n").filter(Boolean);
  } catch {
    return [];
  }
  return ids
    .map((id) => {
      const g = Object.fromEntries(
        run("xdotool", "getwindowgeometry", "--shell", id)
          .split("\n")
          .map((l) => l.split("=")),
      );
      return `${g.WIDTH}x${g.HEIGHT}+${g.X}+${g.Y}`;
    })
    .sort();
}

async function waitForWindows(want, timeout = 10000) {
  const end = Date.now() + timeout;
  let got;
  while (Date.now() < end) {
    got = selectionWindows();
    if (JSON.stringify(got) === JSON.stringify(want)) return got;
    await sleep(100);
  }
  return got;
}

let app;
before(async () => {
  run("xrandr", "--setmonitor", "*ombrix-e2e-left", "960/254x1080/286+0+0", "none");
  run("xrandr", "--setmonitor", "ombrix-e2e-right", "960/254x1080/286+960+0", "none");
  app = await startApp();
  await openProbe(app);
  await keepCaptureEvents(app);
});
after(async () => {
  await app?.close();
  const undo = [
    ["--output", "screen", "--mode", "1920x1080"],
    ["--delmode", "screen", "ombrix-e2e-small"],
    ["--rmmode", "ombrix-e2e-small"],
    ["--delmonitor", "ombrix-e2e-left"],
    ["--delmonitor", "ombrix-e2e-right"],
  ];
  for (const args of undo) {
    try {
      execFileSync("xrandr", args, { stdio: "ignore" });
    } catch {}
  }
});

test("capture_to_base64 answers a bare Base64 PNG of the monitor under the overlay", async () => {
  const png = await app.invoke("capture_to_base64");
  assert.equal(typeof png, "string");
  assert.ok(!png.startsWith("data:"));
  assert.match(png.slice(0, 100), /^iVBORw0KGgo/);
  assert.deepEqual(pngInfo(png), { width: 960, height: 1080, bitDepth: 8, colourType: 6 });
});

test("start_screen_capture covers each monitor with a selection window; the selected area comes back as PNG", async () => {
  assert.equal(await app.invoke("start_screen_capture"), null);
  assert.deepEqual(await waitForWindows(["960x1080+0+0", "960x1080+960+0"]), ["960x1080+0+0", "960x1080+960+0"]);
  const dir = process.env.OMBRIX_E2E_ARTIFACTS;
  if (dir) {
    await windowsSettled("Screen Capture");
    execFileSync("import", ["-window", "root", `${dir}/selection-windows.png`]);
  }

  const answer = await app.invoke("capture_selected_area", {
    coords: { x: 900, y: 1000, width: 100, height: 100 },
    monitorIndex: 1,
  });
  assert.deepEqual(pngInfo(answer), { width: 60, height: 80, bitDepth: 8, colourType: 6 });
  const events = await app.waitFor(() => (window.__captureEvents.length ? window.__captureEvents : null));
  assert.deepEqual(
    events.map((e) => e.name),
    ["captured-selection"],
  );
  assert.equal(events[0].payload, answer);
  assert.deepEqual(await waitForWindows([]), []);
});

test("a second start while open, then a cancel: each ends the open selection with capture-closed", async () => {
  await app.run(() => (window.__captureEvents = []));
  assert.equal(await app.invoke("start_screen_capture"), null);
  assert.equal(await app.invoke("start_screen_capture"), null);
  assert.deepEqual(await waitForWindows(["960x1080+0+0", "960x1080+960+0"]), ["960x1080+0+0", "960x1080+960+0"]);
  assert.equal(await app.invoke("close_overlay_window", { reason: "cancelled" }), null);
  assert.deepEqual(await waitForWindows([]), []);
  const events = await app.waitFor(() => (window.__captureEvents.length >= 2 ? window.__captureEvents : null));
  assert.deepEqual(events, [
    { name: "capture-closed", payload: null },
    { name: "capture-closed", payload: null },
  ]);
  await assert.rejects(
    app.invoke("capture_selected_area", { coords: [0, 0, 10, 10], monitorIndex: 0 }),
    /No captured image found for monitor 0/,
  );
});

test("a display change while a selection is open ends it with capture-closed; grabs of monitors off the screen fail", async () => {
  await app.run(() => (window.__captureEvents = []));
  assert.equal(await app.invoke("start_screen_capture"), null);
  assert.deepEqual(await waitForWindows(["960x1080+0+0", "960x1080+960+0"]), ["960x1080+0+0", "960x1080+960+0"]);

  // The screen shrinks to 1600 x 900: neither monitor fits on it any more.
  run("xrandr", "--newmode", "ombrix-e2e-small", 1, 1600, 1601, 1602, 1603, 900, 901, 902, 903);
  run("xrandr", "--addmode", "screen", "ombrix-e2e-small");
  run("xrandr", "--output", "screen", "--mode", "ombrix-e2e-small");
  try {
    const events = await app.waitFor(() => (window.__captureEvents.length ? window.__captureEvents : null));
    assert.deepEqual(events, [{ name: "capture-closed", payload: null }]);
    assert.deepEqual(await waitForWindows([]), []);
    await assert.rejects(
      app.invoke("capture_selected_area", { coords: [0, 0, 10, 10], monitorIndex: 1 }),
      /No captured image found for monitor 1/,
    );
    await assert.rejects(
      app.invoke("start_screen_capture"),
      /^Error: Failed to capture monitor 0: monitor ombrix-e2e-left \(960x1080 at 0,0\) lies outside the screen \(1600x900\)$/,
    );
    assert.equal(await app.invoke("get_app_version"), "0.2.0");
  } finally {
    run("xrandr", "--output", "screen", "--mode", "1920x1080");
  }
});
