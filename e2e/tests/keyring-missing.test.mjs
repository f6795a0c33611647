// The providers page of the real app when the system keyring cannot be
// reached (no session bus): the page says so, an API key is not saved
// anywhere, and nothing of it lands in local storage.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "../lib/webdriver.mjs";
import { goTo, openDashboard, screenshot } from "../lib/dashboard.mjs";
import { clickButton, fill } from "../lib/page.mjs";

const KEY = `sk-nokeyring-${process.pid}`;
const CARD = '[data-provider="openai"]';

let app;
before(async () => {
  app = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/ombrix-e2e-bus" } });
  await openDashboard(app);
  await goTo(app, "/providers");
  await app.waitFor(() => document.querySelector("h2")?.textContent === "Providers");
});
after(async () => {
  await app?.close();
});

test("without a keyring the page says so and an API key is stored nowhere", async () => {
  const notice = await app.waitFor(() => document.querySelector("[data-testid=keyring-error]")?.textContent);
  assert.match(
    notice,
    /^The system keyring could not be read \(.+\)\. Unlock or set up the keyring, then reopen this page\.$/,
  );

  await app.click(`${CARD} [role=button]`);
  await app.waitFor((c) => !!document.querySelector(`${c} input[type=password]`), { args: [CARD] });
  await fill(app, `${CARD} input[type=password]`, KEY);
  await clickButton(app, "Save", `//*[@data-provider='openai']`);
  // The open card first shows the failed read, then the refused save in its place.
  const refused = await app.waitFor(
    (c) =>
      [...document.querySelectorAll(`${c} [role=alert]`)]
        .map((e) => e.textContent)
        .find((t) => t.startsWith("Nothing")),
    { args: [CARD] },
  );
  assert.match(
    refused,
    /^Nothing was saved: the system keyring refused \(.+\)\. Unlock or set up the keyring and try again\.$/,
  );
  // Still unsaved: the button stays for a later try.
  assert.ok(await app.run(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Save")));
  assert.ok(!JSON.stringify(await app.run(() => ({ ...localStorage }))).includes(KEY));
  await screenshot(app, "providers-no-keyring");
});
