import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "../lib/webdriver.mjs";

let app;
before(async () => {
  app = await startApp();
});
after(async () => {
  await app?.close();
});

test("the overlay page runs from our scheme and reaches the core", async () => {
  assert.ok((await app.url()).startsWith("ombrix://localhost/"));
  assert.equal(await app.run(() => window.__ombrix.label), "main");
  assert.equal(await app.invoke("get_app_version", { ignored: true }), "0.2.0");
});

test("unknown and mis-cased commands are refused and the app keeps running", async () => {
  await assert.rejects(app.invoke("Exit_App"), /Command Exit_App not found/);
  await assert.rejects(app.invoke("plugin:fs|read_file", { path: "/etc/passwd" }), /Command plugin:fs\|read_file not allowed by ACL/);
  assert.equal(await app.invoke("get_app_version"), "0.2.0");
});

test("an argument of the wrong type is refused with the reader's reason", async () => {
  await assert.rejects(
    app.invoke("set_window_height", { height: 600.5 }),
    /invalid args `height` for command `set_window_height`: invalid type: floating point `600.5`, expected u32/,
  );
});

test("client-side routes load the index page", async () => {
  const text = await app.run(async () => (await fetch("/chats")).text());
  assert.match(text, /<div id="root"><\/div>/);
  const missing = await app.run(async () => (await fetch("/assets/does-not-exist.js")).text());
  assert.match(missing, /<div id="root"><\/div>/);
});

test("the page is served with a content-security policy and cannot navigate away", async () => {
  const csp = await app.run(async () => (await fetch("/")).headers.get("content-security-policy"));
  assert.match(csp, /script-src 'self'/);
  assert.match(csp, /object-src 'none'/);
  await app.run(() => {
    location.href = "https://example.com/";
  });
  await new Promise((r) => setTimeout(r, 500));
  assert.ok((await app.url()).startsWith("ombrix://localhost/"));
});
