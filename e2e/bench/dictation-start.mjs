// Benchmark of a dictation's first use in the real app: each run starts the
// app afresh, waits `OMBRIX_PRESS_AFTER_MS` once the bar is drawn (the bar has
// registered its shortcuts by then), holds the voice-to-text shortcut while a phrase plays into the
// virtual microphone from key-down, and measures how long the recording
// indicator took to appear and how much of the phrase's speech the clip the
// speech-to-text server received lacks at its start.
import { execFileSync } from "node:child_process";
import { startApp } from "../lib/webdriver.mjs";
import { phraseFile, playIntoSink, speechLostAtStart, useSinkAsMicrophone, wavSamples } from "../lib/audio.mjs";
import { setUpDictation } from "../lib/dictation.mjs";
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
    let providers;
    try {
      // Set up on the dashboard as a user does; the bar is then loaded afresh.
      providers = await setUpDictation(app, stt.port);
      await sleep(PRESS_AFTER_MS);
      await app.run(() => {
        const observer = new MutationObserver(() => {
          if (!document.querySelector('[aria-label="Stop recording and transcribe"]')) return;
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
      const before = stt.requests.length;
      const pressedAt = Date.now();
      xdotool("keydown", "ctrl+shift+t");
      await playIntoSink(phrase.path).done;
      await app.waitFor(() => !!document.querySelector('[aria-label="Stop recording and transcribe"]'), {
        timeout: 20000,
      });
      xdotool("keyup", "ctrl+shift+t");
      for (let i = 0; i < 300 && stt.requests.length === before; i++) await sleep(50);
      const file = stt.requests.at(-1)?.file;
      if (!file || stt.requests.length === before) throw new Error("no clip reached the speech-to-text server");
      const clip = new Int16Array(
        file.buffer.slice(file.byteOffset + 44, file.byteOffset + file.length - (file.length % 2)),
      );
      indicator.push((await app.run(() => window.__indicatorAt)) - pressedAt);
      lost.push(speechLostAtStart(clip, reference).lostSeconds);
    } finally {
      await app.close();
      providers?.remove();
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
