// Benchmarks of the overlay's answers: the time from the last streamed piece
// of a 20 kB Markdown answer to its paint, and the longest stall of the page
// while a 10 MB answer streams in. (Start-up and idle memory: floor.mjs.)
// Beside the app, alternating with it, the platform's floor: webkit_floor's
// answer page (the same answer already formatted as plain HTML in a panel of
// the same size) appends a last paragraph and is timed the same way.
// OMBRIX_FLOOR names the program (default: webkit_floor beside OMBRIX_BINARY).
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startApp } from "../lib/webdriver.mjs";
import { barWithLoopbackProvider } from "../lib/providers.mjs";
import { sseChunk as chunk, startAIServer } from "../lib/ai-server.mjs";
import { goalLine } from "./goals.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function markdownOf(bytes) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const p =
      i % 5 === 4
        ? `| a${i} | b | c |\n|---|---|---|\n| 1 | 2 | $x_${i}$ |\n\n`
        : `Paragraph ${i} with **bold**, \`code\` and a [link](https://example.com/${i}).\n\n`;
    parts.push(p);
    size += p.length;
  }
  return parts;
}

let answer = [];
/** When the server wrote the last piece (wall clock, ms). */
let lastWrittenAt = 0;
// The providers page's model list and the preflight are answered by the shared server.
const server = await startAIServer(async (res) => {
  res.writeHead(200, { "content-type": "text/event-stream", "access-control-allow-origin": "*" });
  const batch = 64;
  for (let i = 0; i < answer.length - 1; i += batch) {
    res.write(
      answer
        .slice(i, Math.min(i + batch, answer.length - 1))
        .map(chunk)
        .join(""),
    );
    await sleep(2);
  }
  await sleep(100);
  // The last piece and the end marker in one write.
  lastWrittenAt = Date.now();
  res.end(chunk(answer.at(-1)) + "data: [DONE]\n\n");
});
const { port } = server;

/** The provider added and chosen on the dashboard as a user does, and the bar loaded afresh (without blur when asked). */
async function prepare(app) {
  if (process.env.BENCH_NO_BLUR === "1") await app.run(() => localStorage.setItem("transparency", "0"));
  return barWithLoopbackProvider(app, port);
}

/** Asks once; answers the page's own timings: last piece received -> painted, and the longest stall. */
async function measureAnswer(app, sentinel) {
  await app.run((s) => {
    window.__bench = { lastChunkAt: 0, shownAt: 0, paintedAt: 0, maxGap: 0 };
    const original = window.__benchFetch ?? window.fetch;
    window.__benchFetch = original;
    window.fetch = async (...args) => {
      const res = await original(...args);
      const stamp = new TransformStream({
        transform(c, controller) {
          window.__bench.lastChunkAt = performance.now();
          controller.enqueue(c);
        },
      });
      return new Response(res.body.pipeThrough(stamp), {
        status: res.status,
        statusText: res.statusText,
        headers: res.headers,
      });
    };
    let last = performance.now();
    window.__benchTick = setInterval(() => {
      const now = performance.now();
      window.__bench.maxGap = Math.max(window.__bench.maxGap, now - last);
      last = now;
    }, 5);
    // Only the changed nodes are searched: reading the whole answer's text at
    // each change would itself stall a page showing a long answer.
    const shows = (el, record) =>
      record.type === "characterData"
        ? el.contains(record.target) && record.target.data.includes(s)
        : [...record.addedNodes].some((n) => (el.contains(n) || n.contains(el)) && n.textContent?.includes(s));
    const observer = new MutationObserver((records) => {
      const el = document.querySelector("[data-testid=answer]");
      if (el && records.some((r) => shows(el, r))) {
        window.__bench.shownAt = performance.now();
        requestAnimationFrame(() => requestAnimationFrame(() => (window.__bench.paintedAt = performance.now())));
        observer.disconnect();
      }
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    const field = document.querySelector("input[aria-label=Question]");
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    setter.call(field, "bench");
    field.dispatchEvent(new Event("input", { bubbles: true }));
  }, sentinel);
  await app.type("input[aria-label=Question]", "\uE007");
  const out = await app.waitFor(
    () => (window.__bench.paintedAt ? { ...window.__bench, origin: performance.timeOrigin } : null),
    { timeout: 120000, interval: 200 },
  );
  await app.run(() => {
    clearInterval(window.__benchTick);
    document.querySelector('[aria-label="Clear conversation"]')?.click();
  });
  await sleep(300);
  // The page stamps a piece when the engine reads it, which a busy page does
  // late; the server's clock tells when it was sent (same machine, same clock).
  return {
    lastToPaint: out.paintedAt - out.lastChunkAt,
    lastToShown: out.shownAt - out.lastChunkAt,
    shownToPaint: out.paintedAt - out.shownAt,
    sentToPaint: out.origin + out.paintedAt - lastWrittenAt,
    maxGap: out.maxGap,
  };
}

const FLOOR = process.env.OMBRIX_FLOOR ?? join(dirname(process.env.OMBRIX_BINARY ?? "."), "webkit_floor");
const withFloor = existsSync(FLOOR);

/** One start of the floor's answer page: the times of its appends from the change to the paint (ms). */
function floorAnswers() {
  const home = mkdtempSync(join(tmpdir(), "ombrix-floor-"));
  try {
    const out = execFileSync(FLOOR, ["--page", "answer", join(home, "data")], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
      timeout: 60000,
    });
    return JSON.parse(out.trim().split("\n").pop()).paint_ms;
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const floorFirst = [];
const floorAll = [];
/** Per run: the median of the floor's later appends (those after the first of a start). */
const floorLater = [];
const lastToPaint = [];
const sentToPaint = [];
const lastToShown = [];
const shownToPaint = [];
const LATER_ANSWERS = Number(process.env.BENCH_LATER_ANSWERS ?? 2);
const laterToPaint = [];
const figures = (xs) =>
  `min/median/max ${Math.min(...xs).toFixed(1)}/${median(xs).toFixed(1)}/${Math.max(...xs).toFixed(1)} ms (all: ${xs.map((x) => x.toFixed(1)).join(", ")})`;
let huge = null;
for (let i = 0; i < RUNS; i++) {
  const app = await startApp();
  await prepare(app);
  await sleep(1000);
  answer = [...markdownOf(Number(process.env.BENCH_KB ?? 20) * 1024), "The end: END-20K"];
  const m = await measureAnswer(app, "END-20K");
  lastToPaint.push(m.lastToPaint);
  sentToPaint.push(m.sentToPaint);
  lastToShown.push(m.lastToShown);
  shownToPaint.push(m.shownToPaint);
  // Later answers in the same start: what is left once first-use costs are paid.
  for (let k = 1; k < LATER_ANSWERS + 1; k++) {
    const later = await measureAnswer(app, "END-20K");
    (laterToPaint[k - 1] ??= []).push(later.lastToPaint);
  }
  if (i === 0 && process.env.BENCH_SKIP_HUGE !== "1") {
    answer = [...markdownOf(10 * 1024 * 1024), "The end: END-10M"];
    huge = await measureAnswer(app, "END-10M");
  }
  await app.close();
  if (withFloor) {
    const times = floorAnswers();
    floorFirst.push(times[0]);
    floorAll.push(...times);
    floorLater.push(median(times.slice(1)));
  }
}
server.close();

console.log(`runs: ${RUNS}`);
console.log(`last piece of a 20 kB Markdown answer -> painted: ${figures(lastToPaint)}`);
console.log(`  counted from the server's write of it: ${figures(sentToPaint)}`);
console.log(`  its stages: received -> in the page's DOM: ${figures(lastToShown)}`);
console.log(`              in the page's DOM -> painted: ${figures(shownToPaint)}`);
laterToPaint.forEach((xs, k) => console.log(`  answer ${k + 2} of the same start: ${figures(xs)}`));
if (withFloor) {
  console.log(`floor (${FLOOR} --page answer), last paragraph appended -> painted:`);
  console.log(`  first append of a start: ${figures(floorFirst)}`);
  console.log(`  every append: ${figures(floorAll)}`);
  console.log(`  later appends of a start: ${figures(floorLater)} (each run's median)`);
  // Each run's app figure over the floor's of the same run: the two alternate, so each pair met the same load.
  console.log(
    goalLine(
      "first answer's last piece -> painted",
      lastToPaint.map((x, i) => x / floorFirst[i]),
      1.5,
      { against: "app / floor's first append" },
    ),
  );
  const later = laterToPaint.flatMap((xs) => xs.map((x, i) => x / floorLater[i]));
  if (later.length)
    console.log(
      goalLine("later answers' last piece -> painted", later, 1.2, { against: "app / floor's later appends" }),
    );
  else console.log("goal  later answers' last piece -> painted: not measured (BENCH_LATER_ANSWERS=0)  MISS");
} else {
  console.log(`floor: ${FLOOR} not found (set OMBRIX_FLOOR), not measured`);
  console.log("goal  answers' last piece -> painted: no floor to compare with  MISS");
}
if (huge) {
  console.log(`longest page stall while a 10 MB answer streams: ${huge.maxGap.toFixed(0)} ms`);
  console.log(`  its last piece (server's write) -> painted: ${huge.sentToPaint.toFixed(0)} ms`);
}
