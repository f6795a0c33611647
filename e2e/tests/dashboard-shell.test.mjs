// The dashboard window: the sidebar, its routes and the version label.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "../lib/webdriver.mjs";
import { goTo, openDashboard, screenshot } from "../lib/dashboard.mjs";

let app;
before(async () => {
  app = await startApp();
  await openDashboard(app);
});
after(async () => {
  await app?.close();
});

test("the dashboard opens at /chats with the sidebar and the version", async () => {
  assert.equal(await app.run(() => location.pathname), "/chats");
  const version = await app.waitFor(() => {
    const t = document.querySelector("[data-testid=app-version]")?.textContent;
    return t && t !== "v" ? t : null;
  });
  assert.match(version, /^v\d+\.\d+\.\d+$/);
});

test("every menu entry leads to its page and stays highlighted there", async () => {
  for (const [label, path] of [
    ["System prompts", "/system-prompts"],
    ["Voice-to-Text", "/voice-to-text"],
    ["Providers", "/providers"],
    ["Chats", "/chats"],
  ]) {
    await app.waitFor(
      (l) => {
        const button = [...document.querySelectorAll("nav button")].find((b) => b.textContent === l);
        button?.click();
        return !!button;
      },
      { args: [label] },
    );
    await app.waitFor((p) => location.pathname === p, { args: [path] });
    // A page that reads the keyring when it opens may commit after the path changes.
    await app.waitFor((l) => document.querySelector("nav [aria-current=page]")?.textContent === l, { args: [label] });
    assert.equal(await app.run(() => document.querySelectorAll("nav [aria-current=page]").length), 1);
  }
  await goTo(app, "/cloak");
  await app.waitFor(() => document.querySelector("h2")?.textContent === "Cloak");
  await screenshot(app, "dashboard-shell");
});
