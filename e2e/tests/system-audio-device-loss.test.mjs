// The system-audio assistant in the real app when its output device goes away:
// the sink is unloaded while detection runs on it, the panel shows why and the
// assistant is off; once the sink is back a new start captures from it again.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp } from "../lib/webdriver.mjs";
import { addNullSink } from "../lib/audio.mjs";
import { painted, shootOverlay } from "../lib/screen.mjs";
import { chooseOutputDevice, waitForSources } from "../lib/system-audio.mjs";

const SINK = "e2e_loss";
const DESCRIPTION = "E2E-Loss-Output";
const REASON = `The output device "${DESCRIPTION}" was disconnected`;

let app;
let removeSink;

before(async () => {
  removeSink = addNullSink(SINK, DESCRIPTION);
  app = await startApp();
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
  await chooseOutputDevice(app, DESCRIPTION);
  await waitForSources([`${SINK}.monitor`]);

  removeSink();
  removeSink = null;
  await app.waitFor(
    (reason) => document.querySelector("[data-testid=system-audio-panel] [role=alert]")?.textContent.includes(reason),
    {
      timeout: 15000,
      args: [REASON],
    },
  );
  assert.equal(await alertText(), `Error${REASON}`);
  // The assistant is off: its button starts it again, and the core says so too.
  assert.equal(
    await app.run(() => document.querySelector("[data-testid=system-audio-button]").getAttribute("aria-label")),
    `Error: ${REASON}`,
  );
  assert.equal(await app.invoke("get_capture_status", {}), false);
  await painted(app);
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
