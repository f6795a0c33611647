// Round trip of a quick command page -> core -> page in the real app.
// (Start-up and memory against the platform's floor: floor.mjs.)
import { startApp } from "../lib/webdriver.mjs";
import { figures, goalLine } from "./goals.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);

const sequential = [];
const concurrent = [];
for (let i = 0; i < RUNS; i++) {
  const app = await startApp();

  const ipc = await app.run(async () => {
    const call = () =>
      window.webkit.messageHandlers.invoke.postMessage(JSON.stringify({ cmd: "get_app_version", args: {} }));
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
console.log(`quick command round trip, sequential, per call: ${figures(sequential, 3, " ms")}`);
console.log(`1000 quick commands at once: ${figures(concurrent, 0, " ms")}`);
console.log(goalLine("quick command round trip", sequential, 0.5, { digits: 3, unit: " ms" }));
