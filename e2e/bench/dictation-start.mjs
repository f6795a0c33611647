// Benchmark of a dictation's first use in the real app: each run starts the
// app afresh, waits `OMBRIX_PRESS_AFTER_MS` once the bar is drawn (the bar has
// registered its shortcuts by then), holds the voice-to-text shortcut while a phrase plays into the
// virtual microphone from key-down, and measures how long the recording
// indicator took to appear and how much of the phrase's speech the clip the
// speech-to-text server received lacks at its start.
import { execFileSync } from "node:child_process";
import { startApp, openProbe } from "../lib/webdriver.mjs";
import { phraseFile, playIntoSink, speechLostAtStart, useSinkAsMicrophone, wavSamples } from "../lib/audio.mjs";
import { startSttServer } from "../lib/stt-server.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const PRESS_AFTER_MS = Number(process.env.OMBRIX_PRESS_AFTER_MS ?? 2000);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xdotool = (...args) => execFileSync("xdotool", args.map(String), { encoding: "utf8" }).trim();
const figures = (xs, unit, digits = 0) =>
  `median ${median(xs).toFixed(digits)} ${unit} (min ${Math.min(...xs).toFixed(digits)}, max ${Math.max(...xs).toFixed(digits)})`;

const removeMicrophone = useSinkAsMicrophone();
const stt = await startSttServer();
const phrase = phraseFile("The train to London leaves at nine tonight.");
const reference = wavSamples(phrase.path);
const indicator = [];
const lost = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const app = await startApp();
    try {
      await openProbe(app);
      await app.run(async (port) => {
        const provider = {
          id: "bench-stt",
          name: "Bench STT",
          curl: `curl -X POST http://127.0.0.1:${port}/v1/audio/transcriptions -H "Authorization: Bearer {{API_KEY}}" -F "file={{AUDIO}}" -F "model={{MODEL}}"`,
          responseContentPath: "text",
          streaming: false,
          isCustom: true,
        };
        localStorage.setItem("curl_custom_speech_providers", JSON.stringify([provider]));
        localStorage.setItem("curl_selected_stt_provider", JSON.stringify({ provider: provider.id, variables: {} }));
        localStorage.setItem("voice_to_text_config", JSON.stringify({ enabled: true, pasteMode: "clipboard", recordingMode: "hold-to-talk" }));
        await window.__ombrixE2E.storage.setConfiguredVariables(provider.id, { API_KEY: "k", MODEL: "m" }, "stt");
      }, stt.port);
      await app.cmd("POST", "/url", { url: "ombrix://localhost/" });
      await app.waitFor(() => !!document.querySelector('[aria-label="Start voice-to-text"]'), { timeout: 20000 });
      await sleep(PRESS_AFTER_MS);
      await app.run(() => {
        const observer = new MutationObserver(() => {
          if (!document.querySelector('[aria-label="Stop recording and transcribe"]')) return;
          window.__indicatorAt = performance.timeOrigin + performance.now();
          observer.disconnect();
        });
        observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["aria-label"] });
      });
      const before = stt.requests.length;
      const pressedAt = Date.now();
      xdotool("keydown", "ctrl+shift+t");
      await playIntoSink(phrase.path).done;
      await app.waitFor(() => !!document.querySelector('[aria-label="Stop recording and transcribe"]'), { timeout: 20000 });
      xdotool("keyup", "ctrl+shift+t");
      for (let i = 0; i < 300 && stt.requests.length === before; i++) await sleep(50);
      const file = stt.requests.at(-1)?.file;
      if (!file || stt.requests.length === before) throw new Error("no clip reached the speech-to-text server");
      const clip = new Int16Array(file.buffer.slice(file.byteOffset + 44, file.byteOffset + file.length - (file.length % 2)));
      indicator.push((await app.run(() => window.__indicatorAt)) - pressedAt);
      lost.push(speechLostAtStart(clip, reference).lostSeconds);
    } finally {
      await app.close();
    }
  }
} finally {
  phrase.remove();
  await stt.close();
  removeMicrophone();
}

console.log(`runs: ${RUNS}, pressed ${PRESS_AFTER_MS} ms after the bar was drawn`);
console.log(`dictation first use, key-down to the recording indicator: ${figures(indicator, "ms")}`);
console.log(`dictation first use, speech lost at the clip's start: ${figures(lost, "s", 2)}`);
