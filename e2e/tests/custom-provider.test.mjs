// A custom AI provider added on the providers page of the real app, from a base
// address of a loopback server: its model list and connection test reach that
// server with the key the user typed, and a base address that could break out
// of the request template is refused with nothing stored.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { startApp } from "../lib/webdriver.mjs";
import { goTo, openDashboard, screenshot } from "../lib/dashboard.mjs";
import { clickButton, clickXPath, fill } from "../lib/page.mjs";

const KEY = `sk-loop-${process.pid}`;
const DIALOG = "//*[@role='dialog']";
const CUSTOM_AI = "curl_custom_ai_providers";

let app;
let server;
let port;
const requests = [];
let itemName;

before(async () => {
  server = createServer((req, res) => {
    requests.push({ method: req.method, url: req.url, authorization: req.headers.authorization });
    if (req.method === "GET" && req.url === "/v1/models") {
      if (req.headers.authorization !== `Bearer ${KEY}`) {
        res.writeHead(401, { "content-type": "application/json" }).end('{"error":"bad key"}');
        return;
      }
      res.writeHead(200, { "content-type": "application/json" });
      res.end(JSON.stringify({ data: [{ id: "loop-small", context_length: 8192 }, { id: "loop-large" }] }));
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  port = server.address().port;
  app = await startApp();
  await openDashboard(app);
  await goTo(app, "/providers");
  await app.waitFor(() => document.querySelector("h2")?.textContent === "Providers");
});

after(async () => {
  await app?.close();
  server?.close();
  if (itemName)
    try {
      execFileSync("secret-tool", ["clear", "name", itemName]);
    } catch {}
});

const storedCustom = () => app.run((key) => localStorage.getItem(key), CUSTOM_AI);

test("a base address that could break out of the template is refused and nothing is stored", async () => {
  await clickButton(app, "Add Provider");
  await app.waitFor(() => !!document.querySelector("#custom-provider-url"));
  await fill(app, "#custom-provider-name", "Loopback");
  await fill(app, "#custom-provider-url", `http://127.0.0.1:${port}/v1" -H "X-Injected: 1`);
  await clickButton(app, "Add Provider", DIALOG);
  const alert = await app.waitFor(() => document.querySelector("[role=dialog] [role=alert]")?.textContent);
  assert.equal(alert, "The URL must not contain blanks, quotes or backslashes");
  assert.equal(await storedCustom(), null);
  await screenshot(app, "custom-provider-refused");
});

test("the added provider lists the server's models and passes its connection test", async () => {
  // The dialog is still open with the name typed; the address is typed anew, with blanks and a trailing "/".
  await fill(app, "#custom-provider-url", `  http://127.0.0.1:${port}/v1/  `);
  await clickButton(app, "Add Provider", DIALOG);
  await app.waitFor(() => !document.querySelector("[role=dialog]"));

  const [provider] = JSON.parse(await storedCustom());
  assert.equal(provider.name, "Loopback");
  assert.equal(provider.apiFormat, "openai");
  assert.ok(provider.curl.startsWith(`curl http://127.0.0.1:${port}/v1/chat/completions \\\n`), provider.curl);
  itemName = `ombrix.provider.ai.${provider.id}`;

  const card = `[data-provider="${provider.id}"]`;
  await app.waitFor((c) => !!document.querySelector(c), { args: [card] });
  assert.ok((await app.run(() => document.body.innerText)).includes("Custom Providers"));
  await app.click(`${card} [role=button]`);
  await app.waitFor((c) => !!document.querySelector(`${c} input[type=password]`), { args: [card] });

  // A key the server refuses: the test fails with the server's status.
  await fill(app, `${card} input[type=password]`, "sk-wrong");
  await clickButton(app, "Test", `//*[@data-provider='${provider.id}']`);
  const refused = await app.waitFor(
    (c) =>
      [...document.querySelectorAll(`${c} [data-slot=badge]`)].map((b) => b.textContent).find((t) => t.includes("401")),
    { args: [card] },
  );
  assert.match(refused, /401 Unauthorized/);

  // The right key: the model field becomes the server's list, and the test passes.
  await fill(app, `${card} input[type=password]`, KEY);
  await app.waitFor((c) => !!document.querySelector(`${c} [aria-label=Model][role=combobox]`), { args: [card] });
  await app.click(`${card} [aria-label=Model][role=combobox]`);
  await clickXPath(app, "//*[@role='option'][starts-with(normalize-space(), 'loop-small')]");
  await app.waitFor((c) => document.querySelector(`${c} [aria-label=Model]`)?.textContent?.startsWith("loop-small"), {
    args: [card],
  });
  await clickButton(app, "Test", `//*[@data-provider='${provider.id}']`);
  const passed = await app.waitFor(
    (c) =>
      [...document.querySelectorAll(`${c} [data-slot=badge]`)].map((b) => b.textContent).find((t) => /\d+ms$/.test(t)),
    { args: [card] },
  );
  assert.match(passed, /^\s*\d+ms$/);
  const modelCalls = requests.filter((r) => r.url === "/v1/models" && r.authorization === `Bearer ${KEY}`);
  assert.ok(modelCalls.length >= 2, "the list and the test reach the server with the key");

  await clickButton(app, "Save", `//*[@data-provider='${provider.id}']`);
  await app.waitFor(
    (c) =>
      !!document.querySelector(c) &&
      ![...document.querySelectorAll(`${c} button`)].some((b) => b.textContent === "Save"),
    {
      args: [card],
    },
  );
  const stored = JSON.parse(execFileSync("secret-tool", ["lookup", "name", itemName], { encoding: "utf8" }));
  assert.deepEqual(stored, { API_KEY: KEY, MODEL: "loop-small" });
  assert.ok(!JSON.stringify(await app.run(() => ({ ...localStorage }))).includes(KEY));
  await screenshot(app, "custom-provider-tested");
});
