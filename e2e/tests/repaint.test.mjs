// The overlay is a transparent window: when the page redraws part of it, the
// new pixels must replace the old ones, not be blended over them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openProbe, startApp } from "../lib/webdriver.mjs";
import { diff, grabSettled, keep, pixel, windowId } from "../lib/pixels.mjs";

const TITLE = "Ombrix - AI Assistant";
const FIRST = "Ombrix — main";
const SECOND = "Ombrix 0.2.0 — main";

// The bar as the overlay draws it: a translucent rounded pill with one line of text.
function showPill(text) {
  let pill = document.getElementById("e2e-pill");
  if (!pill) {
    pill = document.createElement("div");
    pill.id = "e2e-pill";
    pill.style.cssText =
      "display:flex;align-items:center;justify-content:center;width:600px;height:54px;border-radius:12px;" +
      "background:rgba(0,0,0,0.6);color:#fff;font:14px sans-serif";
    // No margin: the pill fills the window exactly, so no scroll bars appear.
    document.body.style.margin = "0";
    document.body.replaceChildren(pill);
  }
  pill.textContent = text;
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));
}

async function grabAfterShowing(app, texts, { repaintAll = false } = {}) {
  // A page without the bar, which sizes the window by itself.
  await openProbe(app);
  await app.invoke("set_window_height", { height: 54 });
  const id = windowId(TITLE);
  const grabs = [];
  for (const text of texts) {
    await app.run(showPill, text);
    if (repaintAll) {
      // A new size makes the page draw every pixel afresh, whatever it showed before.
      await app.invoke("set_window_height", { height: 80 });
      await grabSettled(id);
      await app.invoke("set_window_height", { height: 54 });
    }
    grabs.push(await grabSettled(id));
  }
  return grabs;
}

test("a redrawn text replaces the old one in the transparent overlay", async () => {
  let first, redrawn, direct;
  let app = await startApp();
  try {
    [first, redrawn] = await grabAfterShowing(app, [FIRST, SECOND]);
  } finally {
    await app.close();
  }
  app = await startApp();
  try {
    [direct] = await grabAfterShowing(app, [SECOND], { repaintAll: true });
  } finally {
    await app.close();
  }
  keep(first, "repaint-first");
  keep(redrawn, "repaint-redrawn");
  keep(direct, "repaint-direct");

  // The two texts differ on screen, so a trace of the first would show.
  assert.ok(diff(first, direct).count > 50);
  // Outside the pill the window stays clear; inside, the pill is as translucent as drawn.
  for (const img of [redrawn, direct]) {
    assert.equal(pixel(img, 0, 0)[3], 0, "corner is transparent");
    assert.ok(Math.abs(pixel(img, 20, 27)[3] - 153) <= 2, `pill alpha ${pixel(img, 20, 27)[3]}`);
  }
  const d = diff(redrawn, direct);
  assert.equal(
    d.count,
    0,
    `${d.count} pixels differ (by up to ${d.max}) from a window that showed the second text directly`,
  );
});
