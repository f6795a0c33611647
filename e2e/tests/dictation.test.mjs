// Speaking to the real app with a real audio path: a phrase spoken into the
// test session's sink reaches the page's microphone, the recording goes to a
// speech-to-text service on loopback, and its answer fills the question field
// (the microphone control) or is pasted into another application (dictation
// on the voice-to-text shortcut). On first use, a phrase spoken at key-down is
// recorded from its first word.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { startApp } from "../lib/webdriver.mjs";
import {
  phraseFile,
  playIntoSink,
  speakIntoSink,
  speechLostAtStart,
  useSinkAsMicrophone,
  wavSamples,
} from "../lib/audio.mjs";
import { setUpDictation, setVoiceToText } from "../lib/dictation.mjs";
import { setProviderSilence } from "../lib/providers.mjs";
import { startSttServer } from "../lib/stt-server.mjs";
import { startTextField } from "../lib/text-field.mjs";
import { settled, shootOverlay } from "../lib/screen.mjs";

/** The request the service takes and never answers, and how long the app then waits (the product waits 60 s). */
const SILENT_REQUEST = 5;
const SILENCE_MS = 1500;

let app;
let stt;
let field;
let removeMicrophone;
let providers;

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
  // The fifth clip is taken and never answered.
  stt = await startSttServer((n) => (n === SILENT_REQUEST ? null : `dictated text number ${n}`));
  app = await startApp();
  providers = await setUpDictation(app, stt.port, { values: { API_KEY: "sk-dictation", MODEL: "whisper-1" } });
});

after(async () => {
  await field?.close();
  await app?.close();
  await stt?.close();
  removeMicrophone?.();
  providers?.remove();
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

test("on first use, a phrase spoken at key-down reaches the transcription from its first word", async (t) => {
  const phrase = phraseFile("The train to London leaves at nine tonight.");
  try {
    // The page notes when the recording indicator appears.
    await app.run(() => {
      const shown = () => !!document.querySelector('[aria-label="Stop recording and transcribe"]');
      const observer = new MutationObserver(() => {
        if (!shown()) return;
        window.__indicatorAt = performance.timeOrigin + performance.now();
        observer.disconnect();
      });
      observer.observe(document.body, {
        subtree: true,
        childList: true,
        attributes: true,
        attributeFilter: ["aria-label"],
      });
    });
    const pressedAt = Date.now();
    xdotool("keydown", "ctrl+shift+t");
    await playIntoSink(phrase.path).done;
    await buttonShown("Stop recording and transcribe");
    xdotool("keyup", "ctrl+shift+t");
    const req = await request(1);
    assertSpeechClip(req, { minSeconds: 2 });
    const clip = new Int16Array(
      req.file.buffer.slice(req.file.byteOffset + 44, req.file.byteOffset + req.file.length - (req.file.length % 2)),
    );
    const { lostSeconds, clipStartSeconds, speechStartSeconds } = speechLostAtStart(clip, wavSamples(phrase.path));
    const indicatorMs = (await app.run(() => window.__indicatorAt)) - pressedAt;
    t.diagnostic(
      `indicator ${Math.round(indicatorMs)} ms after key-down; the clip begins ${clipStartSeconds.toFixed(2)} s into the phrase, ` +
        `whose speech begins at ${speechStartSeconds.toFixed(2)} s: ${lostSeconds.toFixed(2)} s of speech lost`,
    );
    // Aligned in 20-ms frames: one frame is the measure's own uncertainty.
    assert.ok(lostSeconds <= 0.02, `the clip lacks the first ${lostSeconds} s of the phrase's speech`);
    await buttonShown("Copied to clipboard");
  } finally {
    phrase.remove();
  }
});

test("the microphone control turns an utterance into the question", async () => {
  await click("Toggle voice input");
  await buttonShown("Stop listening");
  await speakIntoSink("What is the tallest mountain in the world?", { leadInSeconds: 0.5 }).done;
  const question = await app.waitFor(
    () => document.querySelector('input[placeholder="Ask me anything..."]')?.value || false,
    { timeout: 20000 },
  );
  assert.equal(question, "dictated text number 2");
  assertSpeechClip(await request(2), { minSeconds: 1.5 });
  await click("Stop listening");
  await buttonShown("Toggle voice input");
});

test("a held voice-to-text shortcut dictates into the focused application", async () => {
  await setVoiceToText(app, { pasteMode: "auto-paste" });
  field = await startTextField();
  xdotool("keydown", "ctrl+shift+t");
  await buttonShown("Stop recording and transcribe");
  await speakIntoSink("Please write this sentence into the text field.").done;
  xdotool("keyup", "ctrl+shift+t");
  assert.equal(await field.waitForLine((l) => l.startsWith("text: dictated")), "text: dictated text number 3");
  assertSpeechClip(await request(3), { minSeconds: 2 });
  assert.equal(await field.clipboard(), "dictated text number 3");
  await buttonShown("Copied to clipboard");
});

test("in clipboard mode the text only goes to the clipboard", async () => {
  await setVoiceToText(app, { pasteMode: "clipboard" });
  const before = field.text();
  xdotool("keydown", "ctrl+shift+t");
  await buttonShown("Stop recording and transcribe");
  await speakIntoSink("Only the clipboard gets this one.").done;
  xdotool("keyup", "ctrl+shift+t");
  assertSpeechClip(await request(4), { minSeconds: 1 });
  await buttonShown("Copied to clipboard");
  assert.equal(await field.clipboard(), "dictated text number 4");
  // A paste would have been sent before the button said so: the field has handled it once it is settled.
  await field.settled();
  assert.equal(field.text(), before);
});

test("a speech service that takes the clip and never answers ends the transcription with a readable error", async () => {
  await setProviderSilence(app, SILENCE_MS);
  try {
    await click("Toggle voice input");
    await buttonShown("Stop listening");
    await speakIntoSink("Nobody will ever transcribe this.", { leadInSeconds: 0.5 }).done;
    await request(SILENT_REQUEST);
    // The answer panel may still show the earlier question's error: the transcription's own comes in its place.
    const alert = await app.waitFor(
      () =>
        [...document.querySelectorAll("[role=alert]")]
          .map((a) => a.textContent)
          .find((t) => t.includes("sent nothing")) ?? false,
      { timeout: 20000 },
    );
    assert.equal(alert, "Error: The provider sent nothing for 1.5 s");
    // The app gave the request up: its connection is closed.
    for (let i = 0; i < 100 && !stt.held[0]?.closed; i++) await sleep(50);
    assert.equal(stt.held[0]?.closed, true, "the held request's connection is closed");
    await shootOverlay("transcription-silent-provider");
  } finally {
    await setProviderSilence(app, null);
  }
  if (await app.run(() => !!document.querySelector('[aria-label="Stop listening"]'))) await click("Stop listening");
  await buttonShown("Toggle voice input");
});

test("without a microphone dictation says so", async () => {
  removeMicrophone();
  removeMicrophone = null;
  const before = stt.requests.length;
  xdotool("keydown", "ctrl+shift+t");
  await buttonShown("No microphone was found.");
  // Written out beside the icon: the overlay shows no tooltips.
  assert.equal(
    await app.run(() => document.querySelector("[role=alert]")?.textContent ?? null),
    "No microphone was found.",
  );
  await shootOverlay("dictation-no-microphone");
  // The page notes the release once the app's own handler has had it.
  await app.run(() => {
    const emit = window.__ombrix.emit;
    window.__released = false;
    window.__ombrix.emit = (name, payload) => {
      emit(name, payload);
      if (name === "voice-to-text-released") window.__released = true;
    };
  });
  xdotool("keyup", "ctrl+shift+t");
  await app.waitFor(() => window.__released);
  // A transcription would have begun on the release: the bar at rest shows none.
  await settled(app);
  assert.equal(await app.run(() => !!document.querySelector('[aria-label="Transcribing..."]')), false);
  assert.equal(stt.requests.length, before);
});
