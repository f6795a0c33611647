// The system-audio assistant in the real app when its output device goes away:
// the sink is unloaded while detection runs on it, the panel shows why and the
// assistant is off; once the sink is back a new start captures from it again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { addNullSink, recordedSources } from "../lib/audio.mjs";
import { painted, shootOverlay } from "../lib/screen.mjs";

const SINK = "e2e_loss";
const DESCRIPTION = "E2E-Loss-Output";
const REASON = `The output device "${DESCRIPTION}" was disconnected`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let app;
let removeSink;

before(async () => {
  removeSink = addNullSink(SINK, DESCRIPTION);
  app = await startApp();
  await openProbe(app);
  await app.cmd("POST", "/url", { url: "ombrix://localhost/index.html" });
  await app.waitFor(() => !!document.querySelector("[data-testid=system-audio-button]"));
  await painted(app);
});

after(async () => {
  await app?.close();
  removeSink?.();
});

const alertText = () =>
  app.run(() => document.querySelector("[data-testid=system-audio-panel] [role=alert]")?.textContent ?? "");

test("unloading the output device shows why in the panel, and a start after it is back captures again", async () => {
  await app.click("[data-testid=system-audio-button]");
  await app.waitFor(() => !!document.querySelector("[data-mode=auto]"));
  await app.click("[data-mode=auto]");
  // The user chooses the output device in the panel.
  await app.click("[aria-label='Output device']");
  await app.waitFor(() => [...document.querySelectorAll("[role=option]")].some((o) => o.textContent.includes("E2E-Loss-Output")));
  await app.run(() =>
    [...document.querySelectorAll("[role=option]")].find((o) => o.textContent.includes("E2E-Loss-Output")).setAttribute("data-e2e", "loss"),
  );
  await app.click("[data-e2e=loss]");
  await waitForSources([`${SINK}.monitor`]);

  removeSink();
  removeSink = null;
  await app.waitFor((reason) => document.querySelector("[data-testid=system-audio-panel] [role=alert]")?.textContent.includes(reason), {
    timeout: 15000,
    args: [REASON],
  });
  assert.equal(await alertText(), `Error${REASON}`);
  // The assistant is off: its button starts it again, and the core says so too.
  assert.equal(await app.run(() => document.querySelector("[data-testid=system-audio-button]").getAttribute("aria-label")), `Error: ${REASON}`);
  assert.equal(await app.invoke("get_capture_status", {}), false);
  await painted(app);
  await sleep(300);
  await shootOverlay("system-audio-device-lost");

  removeSink = addNullSink(SINK, DESCRIPTION);
  await app.click("[data-testid=system-audio-button]");
  await waitForSources([`${SINK}.monitor`]);
  await app.waitFor(() => !document.querySelector("[data-testid=system-audio-panel] [role=alert]"));
  assert.equal(await app.invoke("get_capture_status", {}), true);
  assert.equal(
    await app.run(() => document.querySelector("[data-testid=system-audio-button]").getAttribute("aria-label")),
    "Stop system audio capture",
  );

  await app.click("[data-testid=system-audio-button]");
  await waitForSources([]);
});

/** Waits until exactly these sources are being recorded. */
async function waitForSources(expected) {
  const end = Date.now() + 15000;
  let seen;
  while (Date.now() < end) {
    seen = recordedSources();
    if (JSON.stringify(seen) === JSON.stringify(expected)) return;
    await sleep(100);
  }
  assert.deepEqual(seen, expected, "the sources being recorded");
}
