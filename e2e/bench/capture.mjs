// Benchmark of the screenshot road in the real app: from the page's call of
// capture_to_base64 to the page holding the Base64 PNG, on the test screen
// (1080p, or what OMBRIX_TEST_SCREEN sets) showing a desktop-like picture
// (text in windows and a photo). Also shown: the part of it that the page's
// JSON.parse of the answer takes.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp } from "../lib/webdriver.mjs";
import { goalLine } from "./goals.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 20);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const [width, height] = (process.env.OMBRIX_TEST_SCREEN ?? "1920x1080x24").split("x").map(Number);
const GOAL_MS = height >= 2160 ? 300 : 100;
const figures = (xs) =>
  `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)})`;

const dir = mkdtempSync(join(tmpdir(), "ombrix-bench-"));
const words = "the quick brown fox jumps over a lazy dog while meetings run long and questions pile up".split(" ");
const lines = Array.from({ length: 60 }, (_, i) =>
  Array.from({ length: 12 + (i % 7) }, (_, k) => words[(i * 7 + k * 3) % words.length]).join(" "),
);
execFileSync("convert", [
  "-size",
  `${width}x${height}`,
  "xc:#f4f4f4",
  "-fill",
  "#222",
  "-pointsize",
  String(Math.round((14 * height) / 1080)),
  "-annotate",
  "+24+36",
  lines.join("\n"),
  "(",
  "-size",
  `${Math.round(width / 3)}x${Math.round(height / 2.25)}`,
  "plasma:fractal",
  ")",
  "-geometry",
  `+${Math.round(width * 0.635)}+${Math.round(height / 9)}`,
  "-composite",
  join(dir, "desktop.png"),
]);
// Shown in a plain window under the overlay: the compositor does not paint a root background set by display.
const viewer = spawn("display", ["-geometry", "+0+0", "-borderwidth", "0", "-immutable", join(dir, "desktop.png")], {
  stdio: "ignore",
});
await new Promise((r) => setTimeout(r, 1500));

const app = await startApp();
const times = await app.run(async (runs) => {
  const call = async () => {
    const t = performance.now();
    const text = await window.webkit.messageHandlers.invoke.postMessage(
      JSON.stringify({ cmd: "capture_to_base64", args: {} }),
    );
    const arrived = performance.now();
    const png = JSON.parse(text);
    const held = performance.now();
    return { ms: held - t, parseMs: held - arrived, length: png.length };
  };
  await call(); // warm up
  const out = [];
  for (let i = 0; i < runs; i++) out.push(await call());
  return out;
}, RUNS);
await app.close();
viewer.kill();
rmSync(dir, { recursive: true, force: true });

console.log(`runs: ${RUNS}`);
console.log(
  `capture_to_base64 at ${width}x${height}, call to the page holding the image: ${figures(times.map((t) => t.ms))}` +
    `; of it the page's JSON.parse ${figures(times.map((t) => t.parseMs))}; ` +
    `${(times[0].length / (1 << 20)).toFixed(2)} MiB of Base64`,
);
console.log(
  goalLine(
    `screenshot call -> page holding the image at ${width}x${height}`,
    times.map((t) => t.ms),
    GOAL_MS,
    { digits: 0, unit: " ms" },
  ),
);
