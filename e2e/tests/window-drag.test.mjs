// Dragging the frameless overlay by the page: the window manager moves it and
// the page learns when the press ends.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "../lib/webdriver.mjs";
import { xdotool, geometry, pollUntil, managedWindow } from "../lib/xwindow.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  await app?.close();
});

test("a press on the page drags the overlay and ends with a mouseup", async () => {
  await app.run(() => {
    window.__dragLog = [];
    document.addEventListener("mousedown", () => {
      window.__dragLog.push("down");
      window.webkit.messageHandlers.invoke
        .postMessage(JSON.stringify({ cmd: "plugin:window|start_dragging", args: {} }))
        .then(
          () => window.__dragLog.push("dragging"),
          (e) => window.__dragLog.push(`error ${e.message}`),
        );
    });
    window.addEventListener("mouseup", () => window.__dragLog.push("up"));
  });
  // The window manager ignores a move asked of a window it has not adopted yet.
  const id = await managedWindow("Ombrix - AI Assistant");
  const before = geometry(id);
  const log = () => app.run(() => window.__dragLog);
  xdotool("mousemove", before.X + 300, before.Y + 27);
  xdotool("mousedown", 1);
  // The host has asked the window manager to move the window; the pointer moves from here on.
  await pollUntil(async () => (await log()).includes("dragging"), { interval: 50 });
  // Each step waits until the window has followed the pointer, so the window manager's
  // move is under way before the button goes up.
  for (let i = 1; i <= 10; i++) {
    xdotool("mousemove", before.X + 300 + i * 10, before.Y + 27 + i * 20);
    await pollUntil(() => Math.abs(geometry(id).Y - before.Y - i * 20) <= 2, { timeout: 5000 });
  }
  xdotool("mouseup", 1);
  xdotool("mousemove", before.X + 305 + 100, before.Y + 30 + 200);
  // The first pointer event after the move tells the page the press ended.
  await pollUntil(async () => (await log()).includes("up"), { interval: 50 });
  const after = geometry(id);
  assert.ok(Math.abs(after.Y - before.Y - 200) <= 20, `moved from ${before.Y} to ${after.Y}`);
  const events = await log();
  assert.deepEqual(events.slice(0, 2), ["down", "dragging"]);
  assert.ok(events.includes("up"), JSON.stringify(events));
});
