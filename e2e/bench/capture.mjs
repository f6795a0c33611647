// Benchmark of the screenshot road in the real app: from the page's call of
// capture_to_base64 to the page holding the Base64 PNG, on a 1080p screen that
// shows a desktop-like picture (text in windows and a photo).
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "../lib/webdriver.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 20);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const dir = mkdtempSync(join(tmpdir(), "ombrix-bench-"));
const words = "the quick brown fox jumps over a lazy dog while meetings run long and questions pile up".split(" ");
const lines = Array.from({ length: 60 }, (_, i) =>
  Array.from({ length: 12 + (i % 7) }, (_, k) => words[(i * 7 + k * 3) % words.length]).join(" "),
);
execFileSync("convert", [
  "-size", "1920x1080", "xc:#f4f4f4",
  "-fill", "#222", "-pointsize", "14", "-annotate", "+24+36", lines.join("\n"),
  "(", "-size", "640x480", "plasma:fractal", ")", "-geometry", "+1220+120", "-composite",
  join(dir, "desktop.png"),
]);
// Shown in a plain window under the overlay: the compositor does not paint a root background set by display.
const viewer = spawn("display", ["-geometry", "+0+0", "-borderwidth", "0", "-immutable", join(dir, "desktop.png")], {
  stdio: "ignore",
});
await new Promise((r) => setTimeout(r, 1500));

const app = await startApp();
const times = await app.run(async (runs) => {
  const call = async () =>
    JSON.parse(await window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({ cmd: "capture_to_base64", args: {} })));
  await call(); // warm up
  const out = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    const png = await call();
    out.push({ ms: performance.now() - t, length: png.length });
  }
  return out;
}, RUNS);
await app.close();
viewer.kill();
rmSync(dir, { recursive: true, force: true });

console.log(`runs: ${RUNS}`);
console.log(
  `capture_to_base64 at 1920x1080, call to the page holding the image: median ${median(times.map((t) => t.ms)).toFixed(0)} ms` +
    ` (min ${Math.min(...times.map((t) => t.ms)).toFixed(0)}, max ${Math.max(...times.map((t) => t.ms)).toFixed(0)}), ` +
    `${(times[0].length / (1 << 20)).toFixed(2)} MiB of Base64`,
);
