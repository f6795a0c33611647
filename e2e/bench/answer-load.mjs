// Benchmarks the overlay bar under answers that are huge or hard to format:
// a loopback server streams each answer in realistic pieces (many small
// events, or few large ones) into the real binary's answer panel, and the page
// reports
//   - its longest frame gap (between two animation frames),
//   - the longest wait of a page call (a quick core command issued every 10 ms,
//     from its issue to its answer being handled in the page),
//   - the time from the server's first write to the answer's text painted,
//   - the time from the server's last write to the answer's end painted,
// from the question being sent until the end is painted and frames have come
// on time for 1.5 s (no gap over 100 ms).
// BENCH_CASES picks cases by name (comma separated substrings). BENCH_WARM=1
// measures each case's second answer in the same start instead of its first
// (the panel cleared in between, so the window shrinks and grows again): what
// opening the panel costs once its code has run.
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { startApp } from "../lib/webdriver.mjs";
import { barWithLoopbackProvider } from "../lib/providers.mjs";
import { sseChunk as event, startAIServer } from "../lib/ai-server.mjs";
import { goalLine } from "./goals.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A long answer of the shapes models write: paragraphs, lists, code, tables, formulas. */
function realistic(bytes) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    let p;
    switch (i % 6) {
      case 0:
        p = `## Section ${i}\n\nParagraph ${i} with **bold**, \`code\`, $x_${i}^2$ and a [link](https://example.com/${i}).\n\n`;
        break;
      case 1:
        p = `- item one of ${i}\n- item two with *emphasis*\n- item three\n\n`;
        break;
      case 2:
        p = "```js\n" + `function f${i}(a, b) {\n  return a + b * ${i};\n}\n` + "```\n\n";
        break;
      case 3:
        p = `| a${i} | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n`;
        break;
      default:
        p = `Plain sentence number ${i}, written to fill the answer with ordinary prose of moderate length.\n\n`;
    }
    parts.push(p);
    size += p.length;
  }
  return parts.join("");
}

const intro = "Here is the answer.\n\n";
const HOSTILE = {
  "TeX array 200x100": () =>
    intro +
    "$$\n\\begin{array}{" +
    "c".repeat(100) +
    "}\n" +
    Array.from({ length: 200 }, (_, r) => Array.from({ length: 100 }, (_, c) => `a_{${r}${c}}`).join(" & ")).join(
      " \\\\\n",
    ) +
    "\n\\end{array}\n$$\n\n",
  "50,000 [": () => intro + "[".repeat(50_000) + "\n\n",
  "table of 5,000 rows": () =>
    intro +
    "| a | b | c |\n|---|---|---|\n" +
    Array.from({ length: 5000 }, (_, i) => `| ${i} | **b${i}** | \`c\` |\n`).join("") +
    "\n",
  "20 nested \\frac": () => {
    let f = "x";
    for (let i = 0; i < 20; i++) f = `\\frac{${f}}{${f.length > 40 ? "y" : f}}`;
    return intro + `$$\n${f}\n$$\n\n`;
  },
  "1 MB single line": () => intro + "word *em* `c` ".repeat(Math.ceil(1_000_000 / 14)).slice(0, 1_000_000) + "\n\n",
  "quote nested 5,000 deep": () => intro + ">".repeat(5000) + " deep\n\n",
};

// The largest blocks still formatted (just within lib/markdown/limits.ts).
const AT_LIMITS = {
  "table of 118 rows (formatted)": () =>
    intro +
    "| a | b | c |\n|---|---|---|\n" +
    Array.from({ length: 116 }, (_, i) => `| ${i} | **b** | \`c\` |\n`).join("") +
    "\n",
  "paragraph of 3.9 kB with 480 marks (formatted)": () =>
    intro + "A **b** `c` [d](https://e.com/f) ".repeat(60) + "\n\n",
};

/** Pieces of `text`: `size` characters each. */
const pieces = (text, size) =>
  Array.from({ length: Math.ceil(text.length / size) }, (_, i) => text.slice(i * size, (i + 1) * size));

const SMALL = { piece: 24, perWrite: 40, pauseMs: 1, label: "small pieces (24 chars, 40 events a write)" };
const LARGE = { piece: 65536, perWrite: 1, pauseMs: 60, label: "large pieces (64 kB events)" };
const CASES = [
  // What opening the panel and showing any answer costs, for comparison.
  {
    name: "short answer (2 kB)",
    text: () => realistic(2048),
    piece: 24,
    perWrite: 4,
    pauseMs: 1,
    label: "small pieces (24 chars, 4 events a write)",
  },
  { name: "2 MB answer", text: () => realistic(2 * 1024 * 1024), ...SMALL },
  { name: "2 MB answer", text: () => realistic(2 * 1024 * 1024), ...LARGE },
  {
    name: "10 MB answer",
    text: () => realistic(10 * 1024 * 1024),
    ...SMALL,
    piece: 64,
    perWrite: 100,
    pauseMs: 1,
    label: "small pieces (64 chars, 100 events a write)",
  },
  {
    name: "10 MB answer",
    text: () => realistic(10 * 1024 * 1024),
    ...LARGE,
    piece: 262144,
    pauseMs: 20,
    label: "large pieces (256 kB events)",
  },
  ...Object.entries(HOSTILE).flatMap(([name, text]) => [
    { name, text, piece: 256, perWrite: 16, pauseMs: 1, label: "small pieces (256 chars, 16 events a write)" },
    { name, text, ...LARGE },
  ]),
  ...Object.entries(AT_LIMITS).map(([name, text]) => ({
    name,
    text,
    piece: 24,
    perWrite: 4,
    pauseMs: 1,
    label: "small pieces (24 chars, 4 events a write)",
  })),
];
const GOALS = {
  "short answer (2 kB)": {},
  "2 MB answer": { frame: 100, call: 100, first: 200 },
  "10 MB answer": { frame: 250, call: 250 },
};
const HOSTILE_GOAL = { frame: 250, call: 250 };
// The same cases on the renderer before its formatting limits, time slices of
// the stream's reading and detached blocks (one run, load 30-45): longest
// frame gap / longest page-call wait / first write -> text painted, ms.
const BEFORE = {
  "2 MB answer, small": [7886, 4345, 12951],
  "2 MB answer, large": [549, 547, 161],
  "10 MB answer, small": [12442, 2953, 20614],
  "10 MB answer, large": [4481, 5824, 7575],
  "TeX array 200x100, small": [5138, 5120, 5152],
  "TeX array 200x100, large": [2497, 2139, 3050],
  "50,000 [, small": [5494, 2685, 253],
  "50,000 [, large": [9108, 9630, 9202],
  "table of 5,000 rows, small": [17633, 16158, 17970],
  "table of 5,000 rows, large": [16688, 10300, 16906],
  "20 nested \\frac, small": [30491, 32166, 32380],
  "20 nested \\frac, large": [25025, 27520, 27242],
  "1 MB single line, small": [5558, 3737, 5656],
  "1 MB single line, large": [10077, 8192, 10380],
  "quote nested 5,000 deep, small": [10167, 10144, 10307],
  "quote nested 5,000 deep, large": [7870, 8332, 6631],
};

let plan = null;
let firstWrittenAt = 0;
let lastWrittenAt = 0;
// The providers page's model list and the preflight are answered by the shared server.
const server = await startAIServer(async (res) => {
  res.writeHead(200, { "content-type": "text/event-stream", "access-control-allow-origin": "*" });
  const { events, perWrite, pauseMs } = plan;
  firstWrittenAt = 0;
  for (let i = 0; i < events.length; i += perWrite) {
    const last = i + perWrite >= events.length;
    const data = events.slice(i, i + perWrite).join("") + (last ? "data: [DONE]\n\n" : "");
    if (!firstWrittenAt) firstWrittenAt = Date.now();
    if (last) lastWrittenAt = Date.now();
    if (last) res.end(data);
    else if (!res.write(data)) await new Promise((r) => res.once("drain", r));
    if (!last) await sleep(pauseMs);
  }
});
const { port } = server;

/** The provider added and chosen on the dashboard as a user does, and the bar loaded afresh. */
const prepare = (app) => barWithLoopbackProvider(app, port);

/** Waits until `fn` holds in the page, for at most `ms`. */
async function quiet(app, fn, ms) {
  try {
    await app.waitFor(fn, { timeout: ms, interval: 200 });
  } catch {
    console.error(`the page did not come to rest within ${ms} ms`);
  }
}

/** Types the question as a user does and waits until the page has drawn its frames on time for a second. */
async function typeQuestion(app) {
  await app.type("input[aria-label=Question]", "bench");
  await app.run(() => {
    const q = (window.__quiet = { last: performance.now(), since: performance.now(), stop: false });
    const frame = () => {
      const now = performance.now();
      if (now - q.last > 50) q.since = now;
      q.last = now;
      if (!q.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  await quiet(app, () => performance.now() - window.__quiet.since > 1000, 30000);
  await app.run(() => (window.__quiet.stop = true));
}

async function measure(app, sentinel) {
  await typeQuestion(app);
  await app.run((s) => {
    const b = (window.__load = {
      maxFrameGap: 0,
      maxCallWait: 0,
      firstPaintAt: 0,
      endPaintAt: 0,
      stop: false,
      calls: 0,
    });
    let last = performance.now();
    b.lastLongGapAt = last;
    const frame = () => {
      const now = performance.now();
      b.maxFrameGap = Math.max(b.maxFrameGap, now - last);
      if (now - last > 100) b.lastLongGapAt = now;
      last = now;
      if (!b.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const call = () => {
      if (b.stop) return;
      const issued = performance.now();
      window.webkit.messageHandlers.invoke
        .postMessage(JSON.stringify({ cmd: "get_app_version", args: {} }))
        .then(() => {
          b.calls++;
          b.maxCallWait = Math.max(b.maxCallWait, performance.now() - issued);
        });
      setTimeout(call, 10);
    };
    call();
    const painted = (key) => requestAnimationFrame(() => requestAnimationFrame(() => (b[key] ||= performance.now())));
    const shows = (el, record) =>
      record.type === "characterData"
        ? el.contains(record.target) && record.target.data.includes(s)
        : [...record.addedNodes].some((n) => (el.contains(n) || n.contains(el)) && n.textContent?.includes(s));
    const observer = new MutationObserver((records) => {
      const el = document.querySelector("[data-testid=answer]");
      if (!el) return;
      if (!b.firstSeen && el.textContent !== "") {
        b.firstSeen = true;
        painted("firstPaintAt");
      }
      if (records.some((r) => shows(el, r))) {
        painted("endPaintAt");
        observer.disconnect();
      }
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  }, sentinel);
  await app.type("input[aria-label=Question]", "\uE007");
  // Until the end is painted and the page has drawn its frames on time for
  // 1.5 s (or for at most 30 s more on a machine too busy for that): what is
  // formatted after the end counts too.
  try {
    await app.waitFor(() => window.__load.endPaintAt > 0, {
      timeout: Number(process.env.BENCH_END_TIMEOUT ?? 300000),
      interval: 200,
    });
  } catch (err) {
    if (process.env.BENCH_SHOT)
      writeFileSync(
        join(process.env.BENCH_SHOT, `${sentinel}-failed.png`),
        Buffer.from(await app.cmd("GET", "/screenshot"), "base64"),
      );
    throw err;
  }
  await quiet(app, () => performance.now() - window.__load.lastLongGapAt > 1500, 30000);
  const out = await app.run(() => {
    window.__load.stop = true;
    return { ...window.__load, origin: performance.timeOrigin };
  });
  // BENCH_SHOT=dir: a screenshot of the bar showing each answer.
  if (process.env.BENCH_SHOT)
    writeFileSync(
      join(process.env.BENCH_SHOT, `${sentinel}.png`),
      Buffer.from(await app.cmd("GET", "/screenshot"), "base64"),
    );
  return {
    frame: out.maxFrameGap,
    call: out.maxCallWait,
    first: out.origin + out.firstPaintAt - firstWrittenAt,
    end: out.origin + out.endPaintAt - lastWrittenAt,
    // When the longest frame gap ended, from the end's paint.
  };
}

const RUNS = Number(process.env.BENCH_RUNS ?? 3);
const wanted = (process.env.BENCH_CASES ?? "").split(",").filter(Boolean);
const cases = CASES.filter((c) => wanted.length === 0 || wanted.some((w) => `${c.name} ${c.label}`.includes(w)));
const results = cases.map(() => []);
const loadAtStart = loadavg()[0];
// Each answer in a start of its own, as the first answer of a conversation.
for (let run = 0; run < RUNS; run++) {
  for (const [k, c] of cases.entries()) {
    const app = await startApp();
    await prepare(app);
    const ask = (sentinel) => {
      const text = c.text() + `The end: ${sentinel}\n`;
      plan = { events: pieces(text, c.piece).map(event), perWrite: c.perWrite, pauseMs: c.pauseMs };
      return measure(app, sentinel);
    };
    if (process.env.BENCH_WARM === "1") {
      await ask(`WARM-${k}-${run}`);
      await app.run(() => document.querySelector('[aria-label="Clear conversation"]').click());
      await app.waitFor(() => !document.querySelector("[data-testid=answer-panel]"));
    }
    const m = await ask(`END-${k}-${run}`);
    results[k].push(m);
    console.error(
      `${c.name}, ${c.label}: ${JSON.stringify(Object.fromEntries(Object.entries(m).map(([key, v]) => [key, Math.round(v)])))}`,
    );
    await app.close();
  }
}
server.close();

const fmt = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `${s[0].toFixed(0)}/${s[Math.floor(s.length / 2)].toFixed(0)}/${s.at(-1).toFixed(0)}`;
};
const goal = (v) => (v === undefined ? "" : ` (goal ≤ ${v})`);
console.log(
  `runs: ${RUNS}${process.env.BENCH_WARM === "1" ? ", second answer of each start" : ""} (figures in ms, min/median/max); machine load ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} at the end`,
);
for (const [k, c] of cases.entries()) {
  const g = GOALS[c.name] ?? HOSTILE_GOAL;
  const r = results[k];
  console.log(`answer load: ${c.name}, ${c.label}`);
  console.log(
    `  longest frame gap ${fmt(r.map((x) => x.frame))}${goal(g.frame)}; longest page-call wait ${fmt(r.map((x) => x.call))}${goal(g.call)}`,
  );
  console.log(
    `  first write -> text painted ${fmt(r.map((x) => x.first))}${goal(g.first)}; last write -> end painted ${fmt(r.map((x) => x.end))}`,
  );
  const before = BEFORE[`${c.name}, ${c.label.split(" ")[0]}`];
  if (before) console.log(`  before: frame gap ${before[0]}, page-call wait ${before[1]}, text painted ${before[2]}`);
}
// Each goal on its own line, as every benchmark states them.
const WHAT = { frame: "longest frame gap", call: "longest page-call wait", first: "first write -> text painted" };
for (const [k, c] of cases.entries()) {
  const g = GOALS[c.name] ?? HOSTILE_GOAL;
  for (const [key, most] of Object.entries(g)) {
    console.log(
      goalLine(
        `answer load: ${c.name}, ${c.label.split(" (")[0]}: ${WHAT[key]}`,
        results[k].map((x) => x[key]),
        most,
        { digits: 0, unit: " ms" },
      ),
    );
  }
}
