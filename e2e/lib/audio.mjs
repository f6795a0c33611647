// The test session's sound: a microphone that hears whatever is played into
// the null sink "test_out", and spoken phrases played into that sink.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/**
 * Makes the monitor of "test_out" the default microphone. WebKit offers no
 * monitor source to pages, so the monitor is handed over through a remapped
 * source of its own ("Test-Microphone"). Returns a function that removes it.
 */
export function useSinkAsMicrophone() {
  const module = execFileSync(
    "pactl",
    [
      "load-module",
      "module-remap-source",
      "master=test_out.monitor",
      "source_name=test_mic",
      "source_properties=device.description=Test-Microphone",
    ],
    { encoding: "utf8" },
  ).trim();
  execFileSync("pactl", ["set-default-source", "test_mic"]);
  return () => execFileSync("pactl", ["unload-module", module]);
}

/**
 * Writes `text` spoken by espeak-ng, with `leadInSeconds` of silence before it
 * and 0.3 s after, into a WAV file; answers its path and a function that removes it.
 */
export function phraseFile(text, { leadInSeconds = 0.3 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "ombrix-speech-"));
  const raw = join(dir, "raw.wav");
  const wav = join(dir, "phrase.wav");
  execFileSync("espeak-ng", ["-v", "en-us", "-s", "150", "-w", raw, text]);
  execFileSync("sox", [raw, wav, "pad", String(leadInSeconds), "0.3", "gain", "-3"]);
  return { path: wav, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** Plays a WAV file into a sink ("test_out" unless given); `done` resolves when it has played. */
export function playIntoSink(path, { sink = "test_out" } = {}) {
  const player = spawn("paplay", [`--device=${sink}`, path], { stdio: "ignore" });
  const done = new Promise((resolve, reject) => {
    player.on("error", reject);
    player.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`paplay exited with ${code}`))));
  });
  return { done, stop: () => player.kill("SIGTERM") };
}

/** Speaks `text` with espeak-ng into a sink ("test_out" unless given); `done` resolves when it has played, `seconds` is how long it lasts. */
export function speakIntoSink(text, { leadInSeconds = 0.3, sink = "test_out" } = {}) {
  const phrase = phraseFile(text, { leadInSeconds });
  const seconds = wavSamples(phrase.path).length / 16000;
  const playing = playIntoSink(phrase.path, { sink });
  return { done: playing.done.finally(phrase.remove), stop: playing.stop, seconds };
}

/** The samples of a WAV file as 16-bit mono at `rate`. */
export function wavSamples(path, rate = 16000) {
  const dir = mkdtempSync(join(tmpdir(), "ombrix-speech-"));
  try {
    const out = join(dir, "samples.raw");
    execFileSync("sox", [path, "-r", String(rate), "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", out]);
    const bytes = readFileSync(out);
    return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Adds a null sink (an output device) to the session; returns a function that removes it. */
export function addNullSink(name, description) {
  const module = execFileSync(
    "pactl",
    [
      "load-module",
      "module-null-sink",
      `sink_name=${name}`,
      "rate=48000",
      "channels=2",
      "norewinds=1",
      `sink_properties=device.description=${description}`,
    ],
    { encoding: "utf8" },
  ).trim();
  return () => execFileSync("pactl", ["unload-module", module]);
}

/** The names of the sources that are being recorded from right now. */
export function recordedSources() {
  const names = new Map(
    execFileSync("pactl", ["list", "short", "sources"], { encoding: "utf8" })
      .split("\n")
      .filter(Boolean)
      .map((line) => line.split("\t"))
      .map(([index, name]) => [index, name]),
  );
  return execFileSync("pactl", ["list", "short", "source-outputs"], { encoding: "utf8" })
    .split("\n")
    .filter(Boolean)
    .map((line) => names.get(line.split("\t")[1]));
}

/** Loudness (RMS) of each `frame` samples. */
function envelope(samples, frame) {
  const out = [];
  for (let at = 0; at + frame <= samples.length; at += frame) {
    let sum = 0;
    for (let i = at; i < at + frame; i++) sum += samples[i] * samples[i];
    out.push(Math.sqrt(sum / frame));
  }
  return out;
}

/**
 * How much of the speech of `reference` a recording `clip` of it (both 16-bit
 * samples at `rate`) lacks at its start. The two are aligned by their loudness
 * over time (20 ms frames); answers the seconds of the reference's speech that
 * lie before the clip's first sample (0 when the clip began before the speech),
 * and where in the reference the clip begins (negative: before it).
 */
export function speechLostAtStart(clip, reference, rate = 16000) {
  const frame = Math.round(rate * 0.02);
  const a = envelope(clip, frame);
  const b = envelope(reference, frame);
  // Clip frame i lines up with reference frame i + lag.
  let best = { lag: 0, score: -Infinity };
  for (let lag = -a.length + 1; lag < b.length; lag++) {
    let score = 0;
    for (let i = Math.max(0, -lag); i < a.length && i + lag < b.length; i++) score += a[i] * b[i + lag];
    if (score > best.score) best = { lag, score };
  }
  const peak = Math.max(...b);
  const onset = b.findIndex((v) => v > peak * 0.1);
  return {
    lostSeconds: (Math.max(0, best.lag - onset) * frame) / rate,
    clipStartSeconds: (best.lag * frame) / rate,
    speechStartSeconds: (onset * frame) / rate,
  };
}
