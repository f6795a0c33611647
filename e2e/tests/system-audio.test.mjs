// The system-audio assistant in the real app: speech played into an output
// device is cut out by the core's detection, transcribed by a loopback
// speech-to-text server, answered by a loopback AI server, shown in the panel
// and saved as one conversation; choosing another output device while the
// assistant runs moves the capture there. The providers' keys are entered on
// the providers page, and each request carries its own provider's key.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { startApp } from "../lib/webdriver.mjs";
import { addNullSink, speakIntoSink } from "../lib/audio.mjs";
import { painted, shootOverlay } from "../lib/screen.mjs";
import { addProviders, loopbackProvider } from "../lib/providers.mjs";
import { chooseOutputDevice, waitForSources } from "../lib/system-audio.mjs";
import { textOf } from "../lib/ai-server.mjs";

const EXCHANGES = [
  { transcript: "What is the capital of France?", answer: ["Paris is the **capital** ", "of France."] },
  { transcript: "And the capital of Spain?", answer: ["Madrid."] },
  { transcript: "Tell me about Rome.", answer: ["Rome is in Italy."] },
];
const chunk = (text) =>
  `data: ${JSON.stringify({ object: "chat.completion.chunk", choices: [{ delta: { content: text } }] })}\n\n`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const STT_KEY = `sk-stt-${process.pid}`;
const AI_KEY = `sk-ai-${process.pid}`;

let app;
let server;
let removeSink;
let providers;
/** What the speech-to-text server received: the uploaded file's first bytes and the key. */
const uploads = [];
const questions = [];
/** The key each answer request carried. */
const answerKeys = [];

function onRequest(req, res) {
  const parts = [];
  req.on("data", (c) => parts.push(c));
  req.on("end", async () => {
    const cors = { "access-control-allow-origin": "*" };
    if (req.method === "OPTIONS") {
      res.writeHead(204, { ...cors, "access-control-allow-headers": "*", "access-control-allow-methods": "POST" });
      res.end();
      return;
    }
    const body = Buffer.concat(parts);
    if (req.method !== "POST") {
      // The providers page asks for the model list: there is none.
      res.writeHead(404, cors);
      res.end();
      return;
    }
    if (req.url.startsWith("/v1/audio/transcriptions")) {
      const at = body.indexOf("RIFF");
      uploads.push({
        bytes: body.length,
        wav: at >= 0 ? body.subarray(at, at + 44) : null,
        authorization: req.headers.authorization,
      });
      const { transcript } = EXCHANGES[Math.min(uploads.length, EXCHANGES.length) - 1];
      res.writeHead(200, { ...cors, "content-type": "application/json" });
      res.end(JSON.stringify({ text: transcript }));
      return;
    }
    const messages = JSON.parse(body.toString()).messages;
    questions.push(messages);
    answerKeys.push(req.headers.authorization);
    const exchange = EXCHANGES.find((e) => e.transcript === textOf(messages.at(-1).content)) ?? { answer: ["?"] };
    res.writeHead(200, { ...cors, "content-type": "text/event-stream" });
    for (const piece of exchange.answer) {
      res.write(chunk(piece));
      await sleep(30);
    }
    res.end("data: [DONE]\n\n");
  });
}

before(async () => {
  removeSink = addNullSink("e2e_other", "E2E-Other-Output");
  server = createServer(onRequest);
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const port = server.address().port;

  app = await startApp();
  providers = await addProviders(app, [
    loopbackProvider("ai", "E2E AI", port, { API_KEY: AI_KEY, MODEL: "m1" }),
    loopbackProvider("stt", "E2E STT", port, { API_KEY: STT_KEY, MODEL: "whisper-1" }),
  ]);
  await app.cmd("POST", "/url", { url: "ombrix://localhost/index.html" });
  await app.waitFor(() => !!document.querySelector("[data-testid=system-audio-button]"));
  await painted(app);
});

after(async () => {
  await app?.close();
  server?.close();
  removeSink?.();
  providers?.remove();
});

const panelText = (selector) => app.run((s) => document.querySelector(s)?.textContent ?? "", selector);

test("speech played into the output device is transcribed, answered in the panel and saved as one conversation", async () => {
  await app.click("[data-testid=system-audio-button]");
  await app.waitFor(() => !!document.querySelector("[data-testid=system-audio-panel]"));
  await app.waitFor(() => window.innerHeight === 600);
  // The panel opens on "Live", listen mode's tab; detection already runs behind it.
  await app.waitFor(() => !!document.querySelector("[data-testid=listen-panel]"));
  await painted(app);
  await shootOverlay("system-audio-live");
  await app.click("[data-mode=auto]");
  // The user chooses the session's output in the panel; detection runs on it.
  await chooseOutputDevice(app, "Test-Output");
  await waitForSources(["test_out.monitor"]);

  await speakIntoSink(EXCHANGES[0].transcript, { leadInSeconds: 0.5 }).done;
  await app.waitFor(
    () =>
      document.querySelector("[data-testid=system-audio-transcript]")?.textContent === "What is the capital of France?",
    {
      timeout: 20000,
    },
  );
  await app.waitFor(() =>
    (document.querySelector("[data-testid=system-audio-answer]")?.textContent ?? "").includes(
      "Paris is the capital of France.",
    ),
  );
  assert.ok(uploads[0].wav, "the clip reached the speech-to-text server as a WAV file");
  assert.equal(uploads[0].authorization, `Bearer ${STT_KEY}`, "the clip went out with the speech provider's key");
  assert.equal(answerKeys[0], `Bearer ${AI_KEY}`, "the question went out with the AI provider's key");
  assert.equal(uploads[0].wav.readUInt16LE(22), 1, "mono");
  assert.equal(uploads[0].wav.readUInt32LE(24), 48000, "at the sink's rate");
  // The question went out after the system prompt, with no history yet.
  assert.deepEqual(
    questions[0].slice(1).map((m) => [m.role, textOf(m.content)]),
    [["user", EXCHANGES[0].transcript]],
  );

  await app.waitFor(() => !!document.querySelector("[data-testid=quick-actions]"));
  await painted(app);
  await shootOverlay("system-audio-answer");

  const stored = await storedWhen((list) => list[0]?.messages.length === 2);
  assert.equal(stored.length, 1);
  assert.match(stored[0].id, /^sysaudio_conv_\d+_[a-z0-9]+$/);
  assert.equal(stored[0].title, EXCHANGES[0].transcript);
  assert.deepEqual(stored[0].messages, [
    ["user", EXCHANGES[0].transcript],
    ["assistant", "Paris is the **capital** of France."],
  ]);
});

test("choosing another output device while the assistant runs restarts detection there", async () => {
  await chooseOutputDevice(app, "E2E-Other-Output");
  await waitForSources(["e2e_other.monitor"]);
  assert.equal(await panelText("[aria-label='Output device']"), "E2E-Other-Output");

  await speakIntoSink("And the capital of Spain?", { leadInSeconds: 0.5, sink: "e2e_other" }).done;
  await app.waitFor(
    () => (document.querySelector("[data-testid=system-audio-answer]")?.textContent ?? "").includes("Madrid."),
    {
      timeout: 20000,
    },
  );
  // The second question carried the first exchange as history.
  assert.deepEqual(
    questions
      .at(-1)
      .slice(1)
      .map((m) => [m.role, textOf(m.content)]),
    [
      ["user", EXCHANGES[0].transcript],
      ["assistant", "Paris is the **capital** of France."],
      ["user", EXCHANGES[1].transcript],
    ],
  );
  const stored = await storedWhen((list) => list.length > 1 || list[0]?.messages.length === 4);
  assert.equal(stored.length, 1, "both exchanges are one conversation");
  assert.deepEqual(
    stored[0].messages.map((m) => m[1]),
    [EXCHANGES[0].transcript, "Paris is the **capital** of France.", EXCHANGES[1].transcript, "Madrid."],
  );

  await app.run(() =>
    [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Settings").click(),
  );
  await app.waitFor(() => document.body.textContent.includes("Speech Sensitivity"));
  await painted(app);
  await shootOverlay("system-audio-settings");

  // Switched off: the capture ends and the bar collapses.
  await app.click("[data-testid=system-audio-button]");
  await waitForSources([]);
  await app.waitFor(() => !document.querySelector("[data-testid=system-audio-panel]"));
});

test("in manual mode a recording runs from Start Recording to Stop & Send and is answered in a new conversation", async () => {
  const clickButton = (text) =>
    app.run((t) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === t).click(), text);
  await app.click("[data-testid=system-audio-button]");
  await app.waitFor(() => !!document.querySelector("[data-mode=manual]"));
  await app.click("[data-mode=manual]");
  // Detection started before the switch keeps running until the assistant is switched off and on.
  await app.click("[data-testid=system-audio-button]");
  await app.waitFor(() => !document.querySelector("[data-testid=system-audio-panel]"));
  await app.click("[data-testid=system-audio-button]");
  await app.waitFor(() => document.body.textContent.includes("Start Recording"));
  await waitForSources([]);

  await clickButton("Start Recording");
  await waitForSources(["e2e_other.monitor"]);
  await app.waitFor(() => document.body.textContent.includes("Stop & Send"));
  await speakIntoSink(EXCHANGES[2].transcript, { leadInSeconds: 0.5, sink: "e2e_other" }).done;
  await app.waitFor(() => /Recording [1-9]\d*s/.test(document.body.textContent));
  await painted(app);
  await shootOverlay("system-audio-recording");
  await clickButton("Stop & Send");
  await app.waitFor(
    () =>
      (document.querySelector("[data-testid=system-audio-answer]")?.textContent ?? "").includes("Rome is in Italy."),
    {
      timeout: 20000,
    },
  );
  assert.equal(await panelText("[data-testid=system-audio-transcript]"), EXCHANGES[2].transcript);
  assert.ok(uploads[2].wav, "the recording reached the speech-to-text server as a WAV file");
  assert.equal(uploads[2].authorization, `Bearer ${STT_KEY}`);

  // The recording ended by itself, so the next one starts without a stop; discarding it stops the capture.
  await app.waitFor(() => document.body.textContent.includes("Start Recording"));
  await clickButton("Start Recording");
  await app.waitFor(() => document.body.textContent.includes("Stop & Send"));
  await clickButton("Discard");
  await waitForSources([]);
  await app.waitFor(() => document.body.textContent.includes("Start Recording"));
  assert.equal(uploads.length, 3, "a discarded recording is not transcribed");

  const stored = await storedWhen((list) =>
    list.some((c) => c.title === EXCHANGES[2].transcript && c.messages.length === 2),
  );
  assert.equal(stored.length, 2, "each start begins a new conversation");
  const manual = stored.find((c) => c.title === EXCHANGES[2].transcript);
  assert.deepEqual(manual.messages, [
    ["user", EXCHANGES[2].transcript],
    ["assistant", "Rome is in Italy."],
  ]);
  await app.click("[data-testid=system-audio-button]");
  await app.waitFor(() => !document.querySelector("[data-testid=system-audio-panel]"));
});

/** The stored conversations once `ready` holds for them (saves wait for a pause), or after 15 s. */
async function storedWhen(ready) {
  const end = Date.now() + 15000;
  let list = await conversations();
  while (!ready(list) && Date.now() < end) {
    await sleep(100);
    list = await conversations();
  }
  return list;
}

async function conversations() {
  const rows = await app.invoke("plugin:sql|select", {
    db: "sqlite:ombrix.db",
    query:
      "SELECT c.id, c.title, m.role, m.content FROM conversations c LEFT JOIN messages m ON m.conversation_id = c.id ORDER BY c.id, m.timestamp, m.rowid",
    values: [],
  });
  const byId = new Map();
  for (const r of rows) {
    if (!byId.has(r.id)) byId.set(r.id, { id: r.id, title: r.title, messages: [] });
    if (r.role) byId.get(r.id).messages.push([r.role, r.content]);
  }
  return [...byId.values()];
}
