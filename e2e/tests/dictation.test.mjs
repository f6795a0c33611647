// Speaking to the real app with a real audio path: a phrase spoken into the
// test session's sink reaches the page's microphone, the recording goes to a
// speech-to-text service on loopback, and its answer fills the question field
// (the microphone control) or is pasted into another application (dictation
// on the voice-to-text shortcut).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { speakIntoSink, useSinkAsMicrophone } from "../lib/audio.mjs";
import { startSttServer } from "../lib/stt-server.mjs";
import { startTextField } from "../lib/text-field.mjs";
import { shootOverlay } from "../lib/screen.mjs";

let app;
let stt;
let field;
let removeMicrophone;

const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Clicks the bar's button with this label. */
const click = (label) =>
  app.run((l) => {
    const button = document.querySelector(`[aria-label="${l}"]`);
    if (!button) throw new Error(`no button "${l}"`);
    button.click();
  }, label);

const buttonShown = (label) =>
  app.waitFor((l) => !!document.querySelector(`[aria-label="${l}"]`), { args: [label], timeout: 20000 });

before(async () => {
  removeMicrophone = useSinkAsMicrophone();
  stt = await startSttServer();
  app = await startApp();
  await openProbe(app);
  await app.run(async (port) => {
    const { storage } = window.__ombrixE2E;
    const provider = {
      id: "loopback-stt",
      name: "Loopback STT",
      curl: `curl -X POST http://127.0.0.1:${port}/v1/audio/transcriptions -H "Authorization: Bearer {{API_KEY}}" -F "file={{AUDIO}}" -F "model={{MODEL}}"`,
      responseContentPath: "text",
      streaming: false,
      isCustom: true,
    };
    localStorage.setItem("curl_custom_speech_providers", JSON.stringify([provider]));
    localStorage.setItem("curl_selected_stt_provider", JSON.stringify({ provider: provider.id, variables: {} }));
    localStorage.setItem(
      "voice_to_text_config",
      JSON.stringify({ enabled: true, pasteMode: "auto-paste", recordingMode: "hold-to-talk" }),
    );
    await storage.setConfiguredVariables(provider.id, { API_KEY: "sk-dictation", MODEL: "whisper-1" }, "stt");
  }, stt.port);
  await app.cmd("POST", "/url", { url: "ombrix://localhost/" });
  await buttonShown("Start voice-to-text");
});

after(async () => {
  await field?.close();
  await app?.close();
  await stt?.close();
  removeMicrophone?.();
});

/** The n-th request (from 1) the service received, once it is there. */
async function request(n) {
  for (let i = 0; i < 300 && stt.requests.length < n; i++) await sleep(50);
  assert.ok(stt.requests.length >= n, `the service received ${stt.requests.length} requests, not ${n}`);
  return stt.requests[n - 1];
}

function assertSpeechClip(req, { minSeconds }) {
  assert.equal(req.url, "/v1/audio/transcriptions");
  assert.equal(req.authorization, "Bearer sk-dictation");
  assert.deepEqual(req.fields, { model: "whisper-1" });
  assert.equal(req.fileType, "audio/wav");
  const { channels, rate, bits, seconds, peak } = req.wav;
  assert.deepEqual([channels, rate, bits], [1, 16000, 16]);
  assert.ok(seconds >= minSeconds && seconds < 15, `a clip of ${seconds} s`);
  assert.ok(peak > 2000, `the clip is silent (peak ${peak})`);
}

test("the microphone control turns an utterance into the question", async () => {
  await click("Toggle voice input");
  await buttonShown("Stop listening");
  await speakIntoSink("What is the tallest mountain in the world?", { leadInSeconds: 0.5 }).done;
  const question = await app.waitFor(
    () => document.querySelector('input[placeholder="Ask me anything..."]')?.value || false,
    { timeout: 20000 },
  );
  assert.equal(question, "dictated text number 1");
  assertSpeechClip(await request(1), { minSeconds: 1.5 });
  await click("Stop listening");
  await buttonShown("Toggle voice input");
});

test("a held voice-to-text shortcut dictates into the focused application", async () => {
  field = await startTextField();
  xdotool("keydown", "ctrl+shift+t");
  await buttonShown("Stop recording and transcribe");
  await speakIntoSink("Please write this sentence into the text field.").done;
  xdotool("keyup", "ctrl+shift+t");
  assert.equal(await field.waitForLine((l) => l.startsWith("text: dictated")), "text: dictated text number 2");
  assertSpeechClip(await request(2), { minSeconds: 2 });
  assert.equal(await field.clipboard(), "dictated text number 2");
  await buttonShown("Copied to clipboard");
});

test("in clipboard mode the text only goes to the clipboard", async () => {
  await app.run(() =>
    localStorage.setItem(
      "voice_to_text_config",
      JSON.stringify({ enabled: true, pasteMode: "clipboard", recordingMode: "hold-to-talk" }),
    ),
  );
  const before = field.text();
  xdotool("keydown", "ctrl+shift+t");
  await buttonShown("Stop recording and transcribe");
  await speakIntoSink("Only the clipboard gets this one.").done;
  xdotool("keyup", "ctrl+shift+t");
  assertSpeechClip(await request(3), { minSeconds: 1 });
  await buttonShown("Copied to clipboard");
  assert.equal(await field.clipboard(), "dictated text number 3");
  await sleep(500);
  assert.equal(field.text(), before);
});

test("without a microphone dictation says so", async () => {
  removeMicrophone();
  removeMicrophone = null;
  const before = stt.requests.length;
  xdotool("keydown", "ctrl+shift+t");
  await buttonShown("No microphone was found.");
  // Written out beside the icon: the overlay shows no tooltips.
  assert.equal(await app.run(() => document.querySelector("[role=alert]")?.textContent ?? null), "No microphone was found.");
  await shootOverlay("dictation-no-microphone");
  xdotool("keyup", "ctrl+shift+t");
  await sleep(300);
  assert.equal(stt.requests.length, before);
});
