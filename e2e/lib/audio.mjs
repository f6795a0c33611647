// The test session's sound: a microphone that hears whatever is played into
// the null sink "test_out", and spoken phrases played into that sink.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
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

/** Speaks `text` with espeak-ng into a sink ("test_out" unless given); `done` resolves when it has played. */
export function speakIntoSink(text, { leadInSeconds = 0.3, sink = "test_out" } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "ombrix-speech-"));
  const raw = join(dir, "raw.wav");
  const wav = join(dir, "phrase.wav");
  execFileSync("espeak-ng", ["-v", "en-us", "-s", "150", "-w", raw, text]);
  execFileSync("sox", [raw, wav, "pad", String(leadInSeconds), "0.3", "gain", "-3"]);
  const player = spawn("paplay", [`--device=${sink}`, wav], { stdio: "ignore" });
  const done = new Promise((resolve, reject) => {
    player.on("error", reject);
    player.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`paplay exited with ${code}`))));
  }).finally(() => rmSync(dir, { recursive: true, force: true }));
  return { done, stop: () => player.kill("SIGTERM") };
}

/** Adds a null sink (an output device) to the session; returns a function that removes it. */
export function addNullSink(name, description) {
  const module = execFileSync(
    "pactl",
    ["load-module", "module-null-sink", `sink_name=${name}`, "rate=48000", "channels=2", "norewinds=1", `sink_properties=device.description=${description}`],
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
