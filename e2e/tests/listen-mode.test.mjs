// Listen mode in the real bar's system-audio panel ("Live"): the core captures
// what the default output plays (the test session's null sink) and hands over
// a chunk every 10 s, a loopback speech-to-text server transcribes the chunks
// that hold speech, and questions (by the system-wide shortcut and by the
// button) go to a loopback AI server, the second with the first summary.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { speakIntoSink } from "../lib/audio.mjs";
import { colourCount, painted, shootOverlay } from "../lib/screen.mjs";
import { xdotool } from "../lib/xwindow.mjs";
import { addProviders, loopbackProvider } from "../lib/providers.mjs";

const PHRASES = ["Can we move the launch to Friday?", "What about the marketing budget?"];
const SUMMARY = "The launch may move to Friday.";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const cors = { "access-control-allow-origin": "*" };

/** The WAV inside a multipart body: its rate, length in seconds and peak sample. */
function wavIn(body) {
  const at = body.indexOf("RIFF");
  if (at < 0) return null;
  const rate = body.readUInt32LE(at + 24);
  const bytes = body.readUInt32LE(at + 40);
  let peak = 0;
  for (let i = at + 44; i + 1 < at + 44 + bytes && i + 1 < body.length; i += 2)
    peak = Math.max(peak, Math.abs(body.readInt16LE(i)));
  return { rate, seconds: bytes / 2 / rate, peak };
}

const chunks = [];
const questions = [];
let app;
let server;
let providers;

async function answer(req, res, body) {
  if (req.url.startsWith("/v1/audio/transcriptions")) {
    const wav = wavIn(body);
    chunks.push(wav);
    // Speech in, the next phrase out; a silent chunk has nothing to say.
    const heard = chunks.filter((c) => c.peak > 3000).length;
    const text = wav && wav.peak > 3000 ? (PHRASES[heard - 1] ?? "More speech.") : "";
    res.writeHead(200, { ...cors, "content-type": "application/json" });
    res.end(JSON.stringify({ text }));
    return;
  }
  const messages = JSON.parse(body.toString()).messages;
  const question = messages.at(-1).content;
  questions.push(typeof question === "string" ? question : question.map((p) => p.text ?? "").join(""));
  const isSummary = questions.at(-1).includes("Full transcript so far:");
  const reply = isSummary
    ? SUMMARY
    : `Answer ${questions.filter((q) => !q.includes("Full transcript so far:")).length}: say **yes**.`;
  res.writeHead(200, { ...cors, "content-type": "text/event-stream" });
  for (const piece of reply.match(/.{1,8}/g)) {
    res.write(
      `data: ${JSON.stringify({ object: "chat.completion.chunk", choices: [{ delta: { content: piece } }] })}\n\n`,
    );
    await sleep(20);
  }
  res.end("data: [DONE]\n\n");
}

before(async () => {
  server = createServer((req, res) => {
    const parts = [];
    req.on("data", (c) => parts.push(c));
    req.on("end", () => {
      if (req.method === "OPTIONS") {
        res.writeHead(204, { ...cors, "access-control-allow-headers": "*", "access-control-allow-methods": "POST" });
        res.end();
        return;
      }
      if (req.method !== "POST") {
        // The providers page asks for the model list: there is none.
        res.writeHead(404, cors);
        res.end();
        return;
      }
      void answer(req, res, Buffer.concat(parts));
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const port = server.address().port;

  app = await startApp();
  providers = await addProviders(app, [
    loopbackProvider("ai", "E2E AI", port),
    loopbackProvider("stt", "E2E STT", port),
  ]);
  await app.cmd("POST", "/url", { url: "ombrix://localhost/index.html" });
  await app.waitFor(() => !!document.querySelector("[data-testid=system-audio-button]"));
  await painted(app);
  // Switching the assistant on opens its panel on "Live".
  await app.click("[data-testid=system-audio-button]");
  await app.waitFor(() => !!document.querySelector("[data-testid=listen-panel]"));
  await app.waitFor(() => window.innerHeight === 600);
  // The user sets a 10-s interval in the panel's settings, a step at a time from the keyboard.
  await clickButton("Listen Mode Settings");
  const slider = "[aria-label='Transcription Interval'] [role=slider]";
  await app.waitFor((s) => !!document.querySelector(s), { args: [slider] });
  await app.click(slider);
  const value = () => app.run((s) => Number(document.querySelector(s).getAttribute("aria-valuenow")), slider);
  for (let i = 0; i < 60 && (await value()) !== 10; i++) await app.keys((await value()) < 10 ? "\uE014" : "\uE012");
  assert.equal(await value(), 10);
  await clickButton("Listen Mode Settings");
  await app.waitFor(() => !document.querySelector("#listen-answer-prompt"));
});

after(async () => {
  await app?.close();
  server?.close();
  providers?.remove();
});

/** Clicks the button whose text is `label` as a user would. */
async function clickButton(label) {
  const el = await app.cmd("POST", "/element", { using: "xpath", value: `//button[normalize-space()='${label}']` });
  await app.cmd("POST", `/element/${Object.values(el)[0]}/click`, {});
}

const segments = () =>
  app.run(() =>
    [...document.querySelectorAll("[data-testid=listen-transcript] li")].map((li) => li.lastChild.textContent),
  );

test("with a 10-s interval, speech played into the output becomes transcript segments of whole chunks", async () => {
  // The assistant's detection has started; listen mode's start ends it and takes the capture.
  for (let i = 0; i < 100 && !(await app.invoke("get_capture_status")); i++) await sleep(100);
  await clickButton("Start Capture");
  await app.waitFor(() => [...document.querySelectorAll("button")].some((b) => b.textContent === "Stop"));
  assert.equal(await app.invoke("get_capture_status"), true);

  await speakIntoSink(PHRASES[0], { leadInSeconds: 1 }).done;
  await app.waitFor(() => document.querySelectorAll("[data-testid=listen-transcript] li").length === 1, {
    timeout: 30000,
  });
  assert.deepEqual(await segments(), [PHRASES[0]]);
  // A chunk holds the whole interval, at the device's rate.
  const first = chunks.find((c) => c.peak > 3000);
  assert.ok(first.seconds >= 9 && first.seconds <= 10.1, `a chunk of ${first.seconds} s`);
  assert.ok(first.rate >= 8000 && first.rate <= 96000);
  const duration = await app.run(() => document.querySelector("[data-testid=listen-duration]").textContent);
  assert.match(duration, /^0:1\d$/);
});

test("questions send the new speech; the second carries the first summary", async () => {
  // The system-wide ask shortcut goes to listen mode while it listens.
  xdotool("key", "ctrl+shift+Return");
  await app.waitFor(
    () => (document.querySelector("[data-testid=listen-answer]")?.textContent ?? "").includes("Answer"),
    { timeout: 20000 },
  );
  await app.waitFor((summary) => document.querySelector("[data-testid=listen-context]")?.textContent === summary, {
    timeout: 20000,
    args: [SUMMARY],
  });
  const [q1, s1] = [
    questions.find((q) => q.includes("New transcript:")),
    questions.find((q) => q.includes("Full transcript")),
  ];
  assert.ok(q1.endsWith(`New transcript:\n${PHRASES[0]}`), q1);
  assert.ok(!s1.includes("Previous conversation context"));

  // Speak just after a chunk went out, so that the phrase falls inside one interval.
  const handedOver = chunks.length;
  for (let i = 0; i < 300 && chunks.length === handedOver; i++) await sleep(50);
  await speakIntoSink(PHRASES[1], { leadInSeconds: 0.5 }).done;
  await app.waitFor(() => document.querySelectorAll("[data-testid=listen-transcript] li").length === 2, {
    timeout: 30000,
  });
  const asked = questions.length;
  await clickButton("Ask AI (1)");
  await app.waitFor(
    () =>
      (document.querySelector("[data-testid=listen-answer]")?.textContent ?? "").includes("Answer 2") &&
      !document.body.textContent.includes("Generating..."),
    { timeout: 20000 },
  );
  const second = questions.slice(asked).find((q) => q.includes("New transcript:"));
  assert.ok(second.endsWith(`New transcript:\n${PHRASES[1]}\n\nPrevious conversation context:\n${SUMMARY}`), second);
  const summary = questions.slice(asked).find((q) => q.includes("Full transcript"));
  assert.ok(
    summary.includes(`Full transcript so far:\n${PHRASES[0]}\n${PHRASES[1]}\n\nPrevious conversation context:`),
  );

  await painted(app);
  const { png } = await shootOverlay("listen-panel");
  assert.ok(colourCount(png) > 20, "the panel shows its content");
});

test("the settings open under the transcript; leaving the Live tab while listening ends the core's capture; the run is saved", async () => {
  await clickButton("Listen Mode Settings");
  await app.waitFor(() => !!document.querySelector("#listen-answer-prompt"));
  await app.run(() =>
    document.querySelector("[data-testid=listen-panel]").closest("[data-slot=scroll-area-viewport]").scrollTo(0, 10000),
  );
  await painted(app);
  await shootOverlay("listen-settings");
  const interval = await app.run(() =>
    document.querySelector("[aria-label='Transcription Interval'] [role=slider]").getAttribute("aria-valuenow"),
  );
  assert.equal(interval, "10");

  await app.click("[data-mode=auto]");
  await app.waitFor(() => !document.querySelector("[data-testid=listen-panel]"));
  for (let i = 0; i < 50 && (await app.invoke("get_capture_status")); i++) await sleep(100);
  assert.equal(await app.invoke("get_capture_status"), false);

  await openProbe(app);
  const stored = await app.run(async () => {
    const all = await window.__ombrixE2E.database.getAllConversations();
    return all.map((c) => ({ id: c.id, title: c.title, messages: c.messages.map((m) => [m.role, m.content]) }));
  });
  assert.equal(stored.length, 1);
  assert.match(stored[0].id, /^listen_conv_\d+_[0-9a-z]+$/);
  assert.match(stored[0].title, /^Listen Mode - /);
  assert.deepEqual(stored[0].messages, [
    ["user", PHRASES[0]],
    ["user", PHRASES[1]],
    ["assistant", "Answer 2: say **yes**."],
  ]);
});
