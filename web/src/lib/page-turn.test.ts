import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

/** Frames asked for and not drawn yet; `draw` draws one. */
let frames: FrameRequestCallback[] = [];
const draw = () => {
  const due = frames;
  frames = [];
  for (const cb of due) cb(performance.now());
};

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("nextTurn", () => {
  it.each([
    // ms since the frame watched for was asked for, whether it came, where the work runs
    { waited: 10, drawn: false, runs: "in the next task" },
    { waited: 49, drawn: false, runs: "in the next task" },
    { waited: 60, drawn: true, runs: "in the next task" },
    { waited: 60, drawn: false, runs: "after the next frame" },
  ])("runs $runs when the page waited $waited ms for a frame (drawn: $drawn)", async ({ waited, drawn, runs }) => {
    const { nextTurn } = await import("./page-turn");
    nextTurn(() => {}); // starts watching for a frame
    vi.advanceTimersByTime(waited);
    if (drawn) draw();
    const fn = vi.fn();
    nextTurn(fn);
    vi.advanceTimersByTime(0);
    expect(fn).toHaveBeenCalledTimes(runs === "in the next task" ? 1 : 0);
    if (runs === "after the next frame") {
      draw();
      vi.advanceTimersByTime(0);
      expect(fn).toHaveBeenCalledTimes(1);
    }
  });

  it("still runs, once, in a page that draws no frames", async () => {
    const { nextTurn } = await import("./page-turn");
    nextTurn(() => {});
    vi.advanceTimersByTime(60);
    const fn = vi.fn();
    nextTurn(fn);
    vi.advanceTimersByTime(100);
    expect(fn).toHaveBeenCalledTimes(1);
    draw();
    vi.advanceTimersByTime(100);
    expect(fn).toHaveBeenCalledTimes(1);
  });
});
