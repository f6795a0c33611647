// A screenshot in the real bar: in selection mode the button opens the
// selection windows, an area dragged on the second monitor comes back as the
// cropped PNG, joins the attachments and goes out with the next question.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startApp } from "../lib/webdriver.mjs";
import { ARTIFACTS, goTo, onDashboard } from "../lib/dashboard.mjs";
import { startAIServer, streamAnswer } from "../lib/ai-server.mjs";
import { chooseOption } from "../lib/page.mjs";
import { painted } from "../lib/screen.mjs";
import { dragOnScreen, selectionWindow, selectionWindowsShown } from "../lib/selection.mjs";
import { addProviders, loopbackProvider } from "../lib/providers.mjs";

const run = (cmd, ...args) => execFileSync(cmd, args.map(String), { encoding: "utf8" }).trim();
const MONITORS = ["ombrix-e2e-ask-left", "ombrix-e2e-ask-right"];

let app;
let server;
let providers;
/** The request bodies the provider got, as JSON text. */
const bodies = () => server.requests.map((r) => JSON.stringify(r));

function pngSize(base64) {
  const png = Buffer.from(base64, "base64");
  assert.equal(png.subarray(0, 8).toString("hex"), "89504e470d0a1a0a");
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

before(async () => {
  run("xrandr", "--setmonitor", `*${MONITORS[0]}`, "960/254x1080/286+0+0", "none");
  run("xrandr", "--setmonitor", MONITORS[1], "960/254x1080/286+960+0", "none");
  server = await startAIServer((res) => streamAnswer(res, ["A grey square."], 0));

  app = await startApp();
  providers = await addProviders(app, [loopbackProvider("ai", "E2E Loopback", server.port)]);
  // The user switches the capture method to selection on the screenshot page.
  await onDashboard(app, async () => {
    await goTo(app, "/screenshot");
    await chooseOption(app, "//*[@aria-label='Capture Method']", "Selection Mode");
  });
  await app.cmd("POST", "/url", { url: "ombrix://localhost/index.html" });
  await app.waitFor(() => !!document.querySelector("[data-testid=screenshot-button]"));
});

after(async () => {
  server?.close();
  await app?.close();
  providers?.remove();
  for (const m of MONITORS) {
    try {
      execFileSync("xrandr", ["--delmonitor", m], { stdio: "ignore" });
    } catch {}
  }
});

test("an area selected after the Screenshot button goes out with the next question", async () => {
  await app.run(() => document.querySelector("[data-testid=screenshot-button]").click());
  assert.equal(await selectionWindowsShown(2), true);
  await app.waitFor(() => document.querySelector("[data-testid=screenshot-button]").disabled);
  // The selection page on the second monitor has drawn its layer.
  const mainHandle = (await app.windowHandles())[0];
  await selectionWindow(app, mainHandle, 1);
  await app.switchTo(mainHandle);

  // Drag 200 x 150 on the second monitor with the real pointer.
  await dragOnScreen([960 + 100, 300], [960 + 300, 450]);

  assert.equal(await selectionWindowsShown(0), true);
  await app.waitFor(() => !document.querySelector("[data-testid=screenshot-button]").disabled);
  await app.waitFor(() => document.querySelector("[aria-label='Attach images']").textContent.includes("1"));
  assert.equal(bodies().length, 0);
  mkdirSync(ARTIFACTS, { recursive: true });
  await painted(app);
  execFileSync("import", ["-window", "root", join(ARTIFACTS, "bar-with-screenshot.png")]);

  await app.run(() => document.querySelector("input[aria-label=Question]").focus());
  await app.type("input[aria-label=Question]", "What is in the area?\uE007");
  await app.waitFor(() =>
    (document.querySelector("[data-testid=answer]")?.textContent ?? "").includes("A grey square."),
  );

  assert.equal(bodies().length, 1);
  const images = [...bodies()[0].matchAll(/data:image\/png;base64,([A-Za-z0-9+/=]+)/g)].map((m) => m[1]);
  const bare = images.length ? images : [...bodies()[0].matchAll(/"(iVBORw0KGgo[A-Za-z0-9+/=]+)"/g)].map((m) => m[1]);
  assert.equal(bare.length, 1);
  assert.deepEqual(pngSize(bare[0]), { width: 200, height: 150 });
  assert.match(bodies()[0], /What is in the area\?/);
});
