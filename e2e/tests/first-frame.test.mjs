// At a start whose settings are those of the previous start, the overlay shows
// the bar it kept from that start while the front end's code still loads; the
// bar React draws then takes its place with the same pixels.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "../lib/webdriver.mjs";
import { diff, grabSettled, keep, windowId } from "../lib/pixels.mjs";

const TITLE = "Ombrix - AI Assistant";
const BAR_HEIGHT = 54;

/** The bar's own rows of a grab (the warning strip below it comes later). */
const barRows = (img) => ({
  width: img.width,
  height: BAR_HEIGHT,
  data: img.data.subarray(0, img.width * BAR_HEIGHT * 4),
});

/** Shows the kept frame's markup and theme in place of React's, as the start did, and waits for its paint. */
function showKeptMarkup() {
  const kept = JSON.parse(localStorage.getItem("bar_first_frame"));
  document.documentElement.className = kept.className;
  document.documentElement.setAttribute("style", kept.style);
  document.getElementById("root").innerHTML = kept.html;
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));
}

test("a restart shows the kept bar first, pixel for pixel the bar React draws", async () => {
  const home = mkdtempSync(join(tmpdir(), "ombrix-e2e-"));
  try {
    // The first start seeds the settings; the second keeps its first frame from settled settings.
    for (let i = 0; i < 2; i++) {
      const app = await startApp({ home });
      try {
        await app.waitFor(() => localStorage.getItem("bar_first_frame") !== null);
      } finally {
        await app.close();
      }
    }
    const app = await startApp({ home });
    try {
      assert.equal(await app.run(() => performance.getEntriesByName("ombrix:first-frame-shown").length), 1);
      assert.equal(
        await app.run(() => document.querySelectorAll("[inert]").length),
        0,
        "React's bar replaced the kept one",
      );
      await app.waitFor(() => !!document.querySelector("[data-testid=app] [role=status]"));
      const id = windowId(TITLE);
      const drawn = await grabSettled(id);
      keep(drawn, "first-frame-react");
      await app.run(showKeptMarkup);
      const kept = await grabSettled(id);
      keep(kept, "first-frame-kept");
      const d = diff(barRows(drawn), barRows(kept));
      assert.equal(d.count, 0, `the kept bar differs from React's in ${d.count} pixels (up to ${d.max})`);
    } finally {
      await app.close();
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
