// System-wide shortcuts of the real app: the front end's configuration is
// grabbed on the X server, keys typed with xdotool raise the shortcut events
// in the page, and a held move shortcut moves the overlay in 12 px steps.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { xdotool, geometry, pollUntil, managedWindow } from "../lib/xwindow.mjs";

let app;
let overlay;
/** The front end's default configuration, from its one table of actions. */
let config;
/** An action's default key, as xdotool names it. */
const key = (action) => config.bindings[action].key;

before(async () => {
  app = await startApp();
  await openProbe(app);
  config = await app.run(() => window.__ombrixE2E.shortcuts.getDefaultShortcutsConfig());
  // Moves asked before the window manager has adopted the overlay would be lost.
  overlay = await managedWindow("Ombrix - AI Assistant");
  await app.run(async () => {
    const { core } = window.__ombrixE2E;
    window.__shortcutEvents = [];
    for (const name of [
      "voice-to-text-pressed",
      "voice-to-text-released",
      "trigger-screenshot",
      "toggle-window-visibility",
      "focus-text-input",
      "shortcut-registration-error",
    ])
      await core.listen(name, (payload) => window.__shortcutEvents.push([name, payload]));
  });
});
after(async () => {
  await app?.close();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const y = () => geometry(overlay).Y;
// The overlay's position once two reads 200 ms apart agree (a move may still be on its way).
const settledY = () => {
  let last = y();
  return pollUntil(
    () => {
      const now = y();
      const same = now === last;
      last = now;
      return same && { y: now };
    },
    { interval: 200 },
  ).then(() => last);
};

async function takeEvents(count) {
  const events = await app.waitFor((n) => window.__shortcutEvents.length >= n && window.__shortcutEvents, {
    args: [count],
  });
  await app.run(() => {
    window.__shortcutEvents = [];
  });
  return events;
}

test("the front end's configuration is registered", async () => {
  assert.equal(await app.invoke("update_shortcuts", { config }), null);
  const registered = await app.invoke("get_registered_shortcuts");
  assert.equal(Object.keys(registered).length, 12);
  assert.equal(registered.move_window_down, "ctrl+down");
  assert.equal(await app.invoke("check_shortcuts_registered"), true);
});

test("dictation raises one press while held and one release", async () => {
  xdotool("keydown", key("voice_to_text"));
  await sleep(600); // held past the server's auto-repeat delay
  xdotool("keyup", key("voice_to_text"));
  // Another shortcut after the release: every event the held key raised comes before its own.
  xdotool("key", key("focus_input"));
  const events = await app.waitFor(
    () => window.__shortcutEvents.some(([name]) => name === "focus-text-input") && window.__shortcutEvents,
  );
  await app.run(() => {
    window.__shortcutEvents = [];
  });
  assert.deepEqual(events, [
    ["voice-to-text-pressed", {}],
    ["voice-to-text-released", {}],
    ["focus-text-input", {}],
  ]);
});

test("holding the move shortcut moves the overlay in 12 px steps until released", async () => {
  const start = await settledY();
  xdotool("keydown", `${key("move_window")}+Down`);
  await pollUntil(() => y() >= start + 36);
  xdotool("keyup", "Down");
  xdotool("keyup", key("move_window"));
  const stopped = await settledY();
  assert.ok(stopped >= start + 36, `moved from ${start} to ${stopped}`);
  assert.equal((stopped - start) % 12, 0, `moved from ${start} to ${stopped}`);
  // Another shortcut after the release: once its event is in the page, the app has seen the release too.
  xdotool("key", key("focus_input"));
  assert.deepEqual(await takeEvents(1), [["focus-text-input", {}]]);
  assert.equal(y(), stopped, "the overlay moved on after the release");
});

test("the toggle shortcut flips the hidden flag and brings the overlay back with the text box focused", async () => {
  xdotool("key", key("toggle_window"));
  assert.deepEqual(await takeEvents(1), [["toggle-window-visibility", true]]);
  xdotool("key", key("toggle_window"));
  assert.deepEqual(await takeEvents(2), [
    ["toggle-window-visibility", false],
    ["focus-text-input", {}],
  ]);
  assert.ok(xdotool("search", "--onlyvisible", "--name", "^Ombrix - AI Assistant$").includes(overlay));
});
