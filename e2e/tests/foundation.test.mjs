import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, openProbe } from "../lib/webdriver.mjs";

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
  await assert.rejects(
    app.invoke("plugin:fs|read_file", { path: "/etc/passwd" }),
    /Command plugin:fs\|read_file not allowed by ACL/,
  );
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

test("the overlay paints its bar", async () => {
  await app.waitFor(
    () =>
      new Promise((resolve) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() => resolve(!!document.querySelector("[data-testid=app]"))),
        ),
      ),
  );
  // The screen as X shows it, composited: the bar over the desktop.
  const { execFileSync } = await import("node:child_process");
  const id = execFileSync("xdotool", ["search", "--name", "^Ombrix - AI Assistant$"], { encoding: "utf8" }).split(
    "\n",
  )[0];
  const png = execFileSync("import", ["-window", "root", "-crop", "600x54+660+54", "png:-"]);
  assert.ok(id);
  assert.equal(png.subarray(1, 4).toString(), "PNG");
  const dir = process.env.OMBRIX_E2E_ARTIFACTS;
  if (dir) (await import("node:fs")).writeFileSync(`${dir}/overlay.png`, png);
  // The bar's text is drawn: the crop holds more than one colour.
  const colours = execFileSync("convert", ["png:-", "-format", "%k", "info:"], { input: png, encoding: "utf8" });
  assert.ok(Number(colours) > 2, `only ${colours} colours`);
  assert.ok(png.length > 1000);
});

test("an event sent by the core reaches the page through listen()", async () => {
  await openProbe(app);
  const got = await app.run(async () => {
    const { core } = window.__ombrixE2E;
    const received = [];
    const stop = await core.listen("e2e-probe", (p) => received.push(p));
    await core.invoke("e2e_emit", { event: "e2e-probe", payload: { n: 1, text: "ünï" } });
    await core.invoke("e2e_emit", { event: "e2e-other", payload: 2 });
    stop();
    await new Promise((r) => setTimeout(r, 50));
    await core.invoke("e2e_emit", { event: "e2e-probe", payload: { n: 3 } });
    await new Promise((r) => setTimeout(r, 100));
    return received;
  });
  assert.deepEqual(got, [{ n: 1, text: "ünï" }]);
});
