// The bar's system-audio panel driven as a user does, and the sources
// PulseAudio records meanwhile.
import assert from "node:assert/strict";
import { recordedSources } from "./audio.mjs";
import { clickXPath } from "./page.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const DEVICE = "[aria-label='Output device']";

/** In the open panel, chooses the output device whose entry names `description`, and waits until the panel shows it. */
export async function chooseOutputDevice(app, description) {
  // The box is disabled until the panel has the core's list of devices.
  await app.waitFor((s) => document.querySelector(s)?.disabled === false, { args: [DEVICE] });
  await app.click(DEVICE);
  await clickXPath(app, `//*[@role='option'][contains(normalize-space(), ${JSON.stringify(description)})]`);
  await app.waitFor((s, d) => document.querySelector(s)?.textContent.includes(d), { args: [DEVICE, description] });
}

/** Waits until exactly these sources are being recorded. */
export async function waitForSources(expected) {
  const end = Date.now() + 15000;
  let seen;
  while (Date.now() < end) {
    seen = recordedSources();
    if (JSON.stringify(seen) === JSON.stringify(expected)) return;
    await sleep(100);
  }
  assert.deepEqual(seen, expected, "the sources being recorded");
}
