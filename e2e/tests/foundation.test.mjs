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
  const left = await app.run(async () => {
    // A navigation the core let through would unload the page, asking it first.
    window.__leaving = false;
    window.addEventListener("beforeunload", () => (window.__leaving = true));
    location.href = "https://example.com/";
    // The navigation starts on a timer of its own; one set after it runs after it.
    await new Promise((r) => setTimeout(r));
    // Its question to the core went before this call, so its answer comes back before this one's.
    await window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({ cmd: "get_app_version", args: {} }));
    return window.__leaving;
  });
  assert.equal(left, false, "the page was asked to unload");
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
    await core.invoke("e2e_emit", { event: "e2e-probe", payload: { n: 3 } });
    // Events reach the page in the order the core sends them: once a later one is here, those before it are too.
    let arrived;
    const last = new Promise((r) => (arrived = r));
    const stopLast = await core.listen("e2e-last", () => arrived());
    await core.invoke("e2e_emit", { event: "e2e-last", payload: null });
    await last;
    stopLast();
    return received;
  });
  assert.deepEqual(got, [{ n: 1, text: "ünï" }]);
});
