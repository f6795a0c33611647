// The shortcuts page of the real app: a shortcut recorded from key presses and
// applied is grabbed on the X server and fires on a real key press; one that
// another program holds is refused, the page shows the core's words and keeps
// the stored binding.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { goTo, openDashboard, screenshot } from "../lib/dashboard.mjs";
import { clickButton, clickXPath } from "../lib/page.mjs";
import { xdotool } from "../lib/xwindow.mjs";

const grabKey = join(dirname(fileURLToPath(import.meta.url)), "../lib/grab-key.py");
const CTRL = "\uE009";
const ALT = "\uE00A";

let app;
let handles;
let grabber;

before(async () => {
  app = await startApp();
  // The overlay window runs the probe page, which listens to the shortcut events.
  await openProbe(app);
  await app.run(async () => {
    window.__shortcutEvents = [];
    await window.__ombrixE2E.core.listen("trigger-screenshot", () =>
      window.__shortcutEvents.push("trigger-screenshot"),
    );
  });
  handles = await openDashboard(app);
  await goTo(app, "/shortcuts");
  await app.waitFor(() => document.querySelector("h2")?.textContent === "Cursor & Keyboard Shortcuts");
});

after(async () => {
  grabber?.stdin.end();
  grabber?.kill();
  await app?.close();
});

/** Presses ctrl+alt+`key` in the page, as WebDriver's keyboard. */
async function pressCtrlAlt(key) {
  const keys = [CTRL, ALT, key];
  await app.cmd("POST", "/actions", {
    actions: [
      {
        type: "key",
        id: "keyboard",
        actions: [
          ...keys.map((value) => ({ type: "keyDown", value })),
          ...keys.reverse().map((value) => ({ type: "keyUp", value })),
        ],
      },
    ],
  });
}

/** Records a new shortcut for the screenshot action and applies the page. */
async function recordAndApply(shown, key) {
  await clickXPath(app, `//*[@data-action='screenshot']//button[normalize-space()='${shown}']`);
  await app.waitFor(() => !!document.querySelector("[data-testid=shortcut-recorder]"));
  await pressCtrlAlt(key);
  const captured = `⌨️ Ctrl + Alt + ${key.toUpperCase()}`;
  await app.waitFor((t) => document.querySelector("[data-testid=shortcut-recorder]")?.textContent.includes(t), {
    args: [captured],
  });
  await app.click("[title='Save shortcut']");
  await app.waitFor(() => !document.querySelector("[data-testid=shortcut-recorder]"));
  await clickButton(app, "Apply");
  await app.waitFor(() =>
    [...document.querySelectorAll("button")].some((b) => b.textContent === "Apply" && !b.disabled),
  );
}

const storedScreenshotKey = () =>
  app.run(() => JSON.parse(localStorage.getItem("shortcuts") ?? "null")?.bindings?.screenshot?.key ?? null);

test("a shortcut recorded and applied on the page is registered and fires on a real key press", async () => {
  await recordAndApply("Ctrl + Shift + S", "k");
  assert.equal(await app.run(() => document.querySelector("[role=alert]")?.textContent ?? null), null);
  assert.equal((await app.invoke("get_registered_shortcuts")).screenshot, "ctrl+alt+k");
  assert.equal(await storedScreenshotKey(), "ctrl+alt+k");

  xdotool("key", "ctrl+alt+k");
  await app.switchTo(handles.mainHandle);
  await app.waitFor(() => window.__shortcutEvents.includes("trigger-screenshot"));
  await app.switchTo(handles.dashboardHandle);
});

test("a shortcut another program holds is refused with the core's words and nothing is stored", async () => {
  grabber = spawn("python3", [grabKey, "ctrl+alt", "j"], { stdio: ["pipe", "pipe", "inherit"] });
  const [first] = await once(grabber.stdout, "data");
  assert.equal(String(first).trim(), "grabbed");

  await recordAndApply("Ctrl + Alt + K", "j");
  const alert = await app.waitFor(() => document.querySelector("[role=alert]")?.textContent);
  assert.equal(
    alert,
    "Some shortcuts could not be registered: screenshot (ctrl+alt+j) - This shortcut is already registered by another program",
  );
  assert.equal(await storedScreenshotKey(), "ctrl+alt+k");
  await screenshot(app, "shortcuts-refused");
});
