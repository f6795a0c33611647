// The settings pages on the real binary: an API key saved on the providers page
// lands in the system keyring and nowhere in local storage; screenshots of the pages.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp } from "../lib/webdriver.mjs";
import { goTo, openDashboard, screenshot } from "../lib/dashboard.mjs";

const KEY = `sk-e2e-${process.pid}-${Date.now()}`;
const ITEM = "ombrix.provider.ai.openai";

const lookup = () => {
  try {
    return execFileSync("secret-tool", ["lookup", "name", ITEM], { encoding: "utf8" });
  } catch {
    return null;
  }
};
const clear = () => {
  try {
    execFileSync("secret-tool", ["clear", "name", ITEM]);
  } catch {}
};

let app;
before(async () => {
  clear();
  app = await startApp();
  await openDashboard(app);
});
after(async () => {
  await app?.close();
  clear();
});

async function show(path, heading, name) {
  await goTo(app, path);
  await app.waitFor((h) => document.querySelector("h2")?.textContent === h, { args: [heading] });
  await screenshot(app, name);
}

test("an API key saved on the providers page is in the keyring and not in local storage", async () => {
  await goTo(app, "/providers");
  await app.waitFor(() => !!document.querySelector('[data-provider="openai"] [role="button"]'));
  await app.run(() => document.querySelector('[data-provider="openai"] [role="button"]').click());
  await app.waitFor(() => !!document.querySelector("#openai-API_KEY"));
  await app.run((key) => {
    const input = document.querySelector("#openai-API_KEY");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, key);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }, KEY);
  await app.waitFor(() =>
    [...document.querySelectorAll("button")].some((b) => b.textContent === "Save" && !b.disabled),
  );
  await app.run(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Save").click());
  await app.waitFor(() => ![...document.querySelectorAll("button")].some((b) => b.textContent === "Save"));

  assert.deepEqual(JSON.parse(lookup() ?? "null"), { API_KEY: KEY });
  const stored = await app.run(() => JSON.stringify({ ...localStorage }));
  assert.ok(!stored.includes(KEY), "the key is in local storage");
  assert.equal(await app.run(() => document.querySelector("#openai-API_KEY").type), "password");
  await screenshot(app, "settings-providers");

  // The setup page lists the provider now that it has stored variables.
  await show("/dashboard", "Setup", "settings-setup");
  await app.waitFor(() => !document.body.textContent.includes("No LLM providers configured"));
});

test("the settings pages render and the pointer choice is shown whole", async () => {
  await show("/shortcuts", "Cursor & Keyboard Shortcuts", "settings-shortcuts");
  const pointer = await app.run(() => {
    const t = document.querySelector('[aria-label="Cursor type"]');
    if (!t) return null;
    const clipped = [...t.querySelectorAll("span")].some((s) => s.scrollWidth > s.clientWidth + 1);
    return { text: t.textContent, clipped };
  });
  assert.ok(pointer, "no pointer select");
  assert.match(pointer.text, /^Default \(/);
  assert.equal(pointer.clipped, false);
  for (const [path, heading, name] of [
    ["/settings", "Settings", "settings-settings"],
    ["/audio", "Audio Settings", "settings-audio"],
    ["/cloak", "Cloak", "settings-cloak"],
  ])
    await show(path, heading, name);
});
