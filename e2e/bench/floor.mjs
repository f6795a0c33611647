// The app against the platform's floor (core/bench/floor/webkit_floor: the
// same two related views, settings and transparency with a static page):
// time from exec to the overlay's first drawn pixels, and idle memory (proportional
// set size of the program and every process it started). Runs alternate so
// that all meet the same machine load. core/bench/window_start measures.
// The floor also runs with scripted pages that show the same bar (a tiny inline
// script; React; Preact's React layer), reported against the static floor of
// the same runs: the least any JavaScript page, and any React page, costs here.
// BENCH_FLOOR_PAGES picks them (default "script,react,preact"; empty for none).
import { execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { goalLine } from "./goals.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const IDLE_MS = Number(process.env.BENCH_IDLE_MS ?? 4000);
const PAGES = (process.env.BENCH_FLOOR_PAGES ?? "script,react,preact").split(",").filter(Boolean);
const dir = process.env.OMBRIX_BENCH_DIR;
if (!dir) throw new Error("OMBRIX_BENCH_DIR is not set");

function freshHome() {
  const home = mkdtempSync(join(tmpdir(), "ombrix-bench-"));
  for (const d of [".config", ".local/share", ".cache"]) mkdirSync(join(home, d), { recursive: true });
  return home;
}

function measure(title, argv, home) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
  };
  const out = execFileSync(join(dir, "window_start"), ["--title", title, "--idle-ms", String(IDLE_MS), "--", ...argv], {
    env,
    encoding: "utf8",
    stdio: ["ignore", "pipe", "ignore"],
  });
  return JSON.parse(out.trim().split("\n").pop());
}

const floorWith = (page) => (home) =>
  measure("floor bar", [join(dir, "webkit_floor"), "--page", page, join(home, "floor")], home);
const programs = {
  floor: floorWith("static"),
  app: (home) => measure("Ombrix - AI Assistant", [join(dir, "ombrix")], home),
};
const variants = PAGES.map((page) => `floor+${page}`);
PAGES.forEach((page, i) => (programs[variants[i]] = floorWith(page)));
const names = Object.keys(programs);

const homes = Object.fromEntries(names.map((name) => [name, freshHome()]));
const runs = Object.fromEntries(names.map((name) => [name, []]));
try {
  // The first start of each (empty caches, the app creates its database) is reported apart.
  const first = Object.fromEntries(names.map((name) => [name, programs[name](homes[name])]));
  for (let i = 0; i < RUNS; i++) for (const name of names) runs[name].push(programs[name](homes[name]));

  const sorted = (xs) => [...xs].sort((a, b) => a - b);
  const stats = (xs) => {
    const s = sorted(xs);
    return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
  };
  const fmt = (s, digits, unit) =>
    `min ${s.min.toFixed(digits)} / median ${s.median.toFixed(digits)} / max ${s.max.toFixed(digits)}${unit}`;
  // goal: { of: the row the app is divided by, most: the highest median ratio allowed, name }.
  const report = (label, pick, digits, unit, goal) => {
    const floor = stats(runs.floor.map(pick));
    const app = stats(runs.app.map(pick));
    const ratio = (name, of = "floor") => runs[name].map((r, i) => pick(r) / pick(runs[of][i]));
    console.log(`${label}`);
    console.log(`  floor: ${fmt(floor, digits, unit)}`);
    console.log(`  app:   ${fmt(app, digits, unit)}`);
    console.log(`  app / floor: ${fmt(stats(ratio("app")), 3, "")}`);
    for (const name of variants) {
      console.log(`  ${name}: ${fmt(stats(runs[name].map(pick)), digits, unit)}`);
      console.log(`  ${name} / floor: ${fmt(stats(ratio(name)), 3, "")}`);
    }
    if (goal && runs[goal.of])
      console.log(goalLine(goal.name, ratio("app", goal.of), goal.most, { digits: 3, against: `app / ${goal.of}` }));
    else if (goal) console.log(`goal  ${goal.name}: the ${goal.of} row was not measured (BENCH_FLOOR_PAGES)`);
  };
  console.log(`runs: ${RUNS} of each, alternating; idle memory read ${IDLE_MS} ms after the first paint`);
  report("exec -> first paint of the overlay (ms)", (r) => r.first_paint_ms, 0, " ms", {
    name: "first paint",
    of: "floor",
    most: 1.1,
  });
  // Idle memory is a guard, stated against the least any React page costs here.
  report("idle memory, PSS of all processes (MiB)", (r) => r.pss_kib.total / 1024, 1, " MiB");
  // PSS moves with whatever else maps the same libraries; the private dirty pages do not.
  report("idle memory, private dirty pages of all processes (MiB)", (r) => r.private_dirty_kib / 1024, 1, " MiB", {
    name: "guard: idle private dirty pages",
    of: "floor+react",
    most: 1.15,
  });
  // Every page resident in the program's processes, counted once: what PSS
  // would be if nothing else on the machine mapped the same libraries.
  if (names.every((name) => runs[name].every((r) => r.resident_once_kib >= 0)))
    report(
      "idle memory, resident pages of all processes, each counted once (MiB)",
      (r) => r.resident_once_kib / 1024,
      1,
      " MiB",
    );
  const parts = (r) =>
    ["ui", "web", "network", "other"].map((k) => `${k} ${(r.pss_kib[k] / 1024).toFixed(1)}`).join(", ");
  for (const name of names) {
    const mid = sorted(runs[name].map((r) => r.pss_kib.total))[Math.floor(RUNS / 2)];
    const r = runs[name].find((x) => x.pss_kib.total === mid);
    console.log(`  ${name} median run by process (MiB): ${parts(r)}; ${r.processes} processes`);
  }
  console.log(
    `first start (empty caches): floor ${first.floor.first_paint_ms.toFixed(0)} ms, ` +
      `${(first.floor.pss_kib.total / 1024).toFixed(1)} MiB; app ${first.app.first_paint_ms.toFixed(0)} ms, ` +
      `${(first.app.pss_kib.total / 1024).toFixed(1)} MiB`,
  );
} finally {
  for (const home of Object.values(homes)) rmSync(home, { recursive: true, force: true });
}
