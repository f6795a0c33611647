// Dragging the frameless overlay by the page: the window manager moves it and
// the page learns when the press ends.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp } from "../lib/webdriver.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  await app?.close();
});

const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const geometry = (id) => {
  const out = xdotool("getwindowgeometry", "--shell", id);
  return Object.fromEntries(out.split("\n").map((l) => l.split("=")).map(([k, v]) => [k, Number(v)]));
};

test("a press on the page drags the overlay and ends with a mouseup", async () => {
  await app.run(() => {
    window.__dragLog = [];
    document.addEventListener("mousedown", () => {
      window.__dragLog.push("down");
      window.webkit.messageHandlers.invoke
        .postMessage(JSON.stringify({ cmd: "plugin:window|start_dragging", args: {} }))
        .then(() => window.__dragLog.push("dragging"), (e) => window.__dragLog.push(`error ${e.message}`));
    });
    window.addEventListener("mouseup", () => window.__dragLog.push("up"));
  });
  const id = xdotool("search", "--name", "^Ombrix - AI Assistant$").split("\n")[0];
  const before = geometry(id);
  xdotool("mousemove", before.X + 300, before.Y + 27);
  await sleep(200);
  xdotool("mousedown", 1);
  await sleep(300);
  for (let i = 1; i <= 10; i++) {
    xdotool("mousemove", before.X + 300 + i * 10, before.Y + 27 + i * 20);
    await sleep(30);
  }
  xdotool("mouseup", 1);
  await sleep(300);
  xdotool("mousemove", before.X + 305 + 100, before.Y + 30 + 200);
  await sleep(300);
  const after = geometry(id);
  assert.ok(Math.abs(after.Y - before.Y - 200) <= 20, `moved from ${before.Y} to ${after.Y}`);
  const log = await app.run(() => window.__dragLog);
  assert.deepEqual(log.slice(0, 2), ["down", "dragging"]);
  assert.ok(log.includes("up"), JSON.stringify(log));
});
