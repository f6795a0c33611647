// Speech models on the providers page of the real app, downloaded from an
// HTTPS server on loopback (a test build takes the repository's address and
// certificate from the environment): a download shows its progress in the
// dashboard's toast and completes, a cancelled one leaves nothing behind, and
// choosing the downloaded model loads it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startApp } from "../lib/webdriver.mjs";
import { goTo, openDashboard, screenshot } from "../lib/dashboard.mjs";
import { byText, clickButton, clickXPath } from "../lib/page.mjs";

const generator = join(dirname(fileURLToPath(import.meta.url)), "../../core/tests/tools/synthetic_whisper_model.py");
const CARD = "[data-provider=local-whisper]";
const CARD_XPATH = "//*[@data-provider='local-whisper']";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let app;
let server;
let scratch;
let models;
const served = [];

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), "ombrix-models-"));
  const cert = join(scratch, "cert.pem");
  const key = join(scratch, "key.pem");
  execFileSync(
    "openssl",
    [
      "req",
      "-x509",
      "-newkey",
      "ec",
      "-pkeyopt",
      "ec_paramgen_curve:prime256v1",
      "-nodes",
      "-days",
      "1",
      "-subj",
      "/CN=127.0.0.1",
      "-addext",
      "subjectAltName=IP:127.0.0.1",
      "-keyout",
      key,
      "-out",
      cert,
    ],
    { stdio: "ignore" },
  );
  const model = join(scratch, "model.bin");
  execFileSync("python3", [generator, model]);
  const body = readFileSync(model);

  server = createServer({ cert: readFileSync(cert), key: readFileSync(key) }, async (req, res) => {
    served.push(req.url);
    if (req.url === "/resolve/main/ggml-base.en.bin") {
      // The whole model in 40 blocks over about two seconds.
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": body.length });
      const block = Math.ceil(body.length / 40);
      for (let at = 0; at < body.length && !res.destroyed; at += block) {
        res.write(body.subarray(at, at + block));
        await sleep(50);
      }
      res.end();
    } else if (req.url === "/resolve/main/ggml-small.en.bin") {
      // Announces a large file and trickles it until the client gives up.
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": 40_000_000 });
      const block = Buffer.alloc(64 * 1024);
      while (!res.destroyed && !res.writableEnded) {
        if (!res.write(block)) await new Promise((r) => (res.once("drain", r), res.once("close", r)));
        await sleep(50);
      }
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const repository = `https://127.0.0.1:${server.address().port}`;
  app = await startApp({ env: { OMBRIX_E2E_MODEL_REPOSITORY: repository, OMBRIX_E2E_MODEL_CA: cert } });
  models = join(app.home, ".local/share/com.kestrelwood.ombrix/models");
  await openDashboard(app);
  await goTo(app, "/providers");
  await app.waitFor(() => document.querySelector("h2")?.textContent === "Providers");
  await clickXPath(app, byText("button", "STT Providers"));
  await app.waitFor((c) => document.querySelector(`${c} [data-slot=badge]`)?.textContent === "Not Downloaded", {
    args: [CARD],
  });
  // Every text the download toast shows, in order.
  await app.run(() => {
    window.__toast = [];
    new MutationObserver(() => {
      const text = document.querySelector("[role=status]")?.innerText;
      if (text && window.__toast.at(-1) !== text) window.__toast.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
});

after(async () => {
  await app?.close();
  server?.close();
  server?.closeAllConnections?.();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const badge = () => app.run((c) => document.querySelector(`${c} [data-slot=badge]`)?.textContent ?? null, CARD);
const badgeReads = (text, options = {}) =>
  app.waitFor((c, t) => document.querySelector(`${c} [data-slot=badge]`)?.textContent === t, {
    ...options,
    args: [CARD, text],
  });
const toastTexts = () => app.run(() => window.__toast.map((t) => t.replace(/\s+/g, " ").trim()));

async function chooseModel(name) {
  await app.click(`${CARD} [aria-label='Whisper model']`);
  await clickXPath(app, `//*[@role='option'][starts-with(normalize-space(), ${JSON.stringify(name)})]`);
}

test("a model downloads with its progress in the toast and the card then shows it downloaded", async () => {
  await clickButton(app, "Download", CARD_XPATH);
  await app.waitFor(() => window.__toast.some((t) => t.includes("Download complete")), { timeout: 60000 });
  const texts = await toastTexts();
  const percents = texts
    .map((t) => /Downloading\.\.\. (\d+)%/.exec(t)?.[1])
    .filter(Boolean)
    .map(Number);
  assert.ok(
    percents.some((p) => p > 0 && p < 100),
    `no progress between 0 and 100 %: ${JSON.stringify(texts)}`,
  );
  assert.deepEqual(
    [...percents].sort((a, b) => a - b),
    percents,
    "progress went backwards",
  );
  assert.ok(texts[0].startsWith("Base English"), texts[0]);
  assert.ok(existsSync(join(models, "ggml-base.en.bin")));
  await badgeReads("Downloaded").catch(() => {});
  assert.equal(await badge(), "Downloaded");
  assert.ok(served.includes("/resolve/main/ggml-base.en.bin"));
});

test("a cancelled download stops and leaves no file behind", async () => {
  await chooseModel("Small English");
  await badgeReads("Not Downloaded");
  await app.run(() => {
    window.__toast = [];
  });
  await clickButton(app, "Download", CARD_XPATH);
  await app.waitFor(() => window.__toast.some((t) => /Downloading\.\.\. [1-9]/.test(t)), { timeout: 30000 });
  await screenshot(app, "speech-model-downloading");
  await app.click("[role=status] [aria-label='Cancel download']");
  await app.waitFor(() => window.__toast.some((t) => t.includes("Download cancelled")));
  // The core deletes its partial file once the next block shows it the flag.
  for (let i = 0; i < 100 && readdirSync(models).some((f) => f.startsWith("ggml-small.en")); i++) await sleep(100);
  assert.deepEqual(readdirSync(models).sort(), ["ggml-base.en.bin"]);
  const listed = await app.invoke("whisper_list_models");
  assert.equal(listed.find((m) => m.id === "small.en").is_downloaded, false);
});

test("choosing the downloaded model loads it", async () => {
  assert.equal(await app.invoke("whisper_get_active_model"), null);
  await chooseModel("Base English");
  await badgeReads("Active", { timeout: 60000 });
  assert.equal(await app.invoke("whisper_get_active_model"), "base.en");
  await screenshot(app, "speech-model-active");
});
