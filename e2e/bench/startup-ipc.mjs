// Benchmarks of the real app: time from process start to the overlay's first
// paint, and the round trip of a quick command page -> core -> page.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { startApp } from "../lib/webdriver.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function processStartEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const startTicks = Number(fields[19]); // field 22 of the whole line
  const btime = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]);
  const hz = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
  return (btime + startTicks / hz) * 1000;
}

const startup = [];
const sequential = [];
const concurrent = [];
for (let i = 0; i < RUNS; i++) {
  const app = await startApp();
  const pid = Number(execFileSync("pgrep", ["-n", "-f", "ombrix --automation"], { encoding: "utf8" }).trim());
  const paintEpoch = await app.waitFor(() => {
    const fcp = performance.getEntriesByName("first-contentful-paint")[0];
    return fcp ? performance.timeOrigin + fcp.startTime : null;
  });
  startup.push(paintEpoch - processStartEpochMs(pid));

  const ipc = await app.run(async () => {
    const call = () => window.webkit.messageHandlers.invoke.postMessage({ cmd: "get_app_version", args: {} });
    for (let k = 0; k < 100; k++) await call(); // warm up
    let t = performance.now();
    for (let k = 0; k < 1000; k++) await call();
    const seq = (performance.now() - t) / 1000;
    t = performance.now();
    await Promise.all(Array.from({ length: 1000 }, call));
    const conc = performance.now() - t;
    return { seq, conc };
  });
  sequential.push(ipc.seq);
  concurrent.push(ipc.conc);
  await app.close();
}

console.log(`runs: ${RUNS}`);
console.log(`process start -> overlay first paint: median ${median(startup).toFixed(0)} ms (all: ${startup.map((x) => x.toFixed(0)).join(", ")})`);
console.log(`quick command round trip, sequential: median ${(median(sequential) * 1000).toFixed(0)} µs per call`);
console.log(`1000 quick commands at once: median ${median(concurrent).toFixed(0)} ms`);
