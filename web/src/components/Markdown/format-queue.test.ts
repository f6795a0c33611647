import { afterEach, describe, expect, it, vi } from "vitest";
import { requestFormat, type FormatCache } from "./format-queue";

afterEach(() => {
  vi.useRealTimers();
});

describe("the format queue", () => {
  it("formats nothing before the next frame has been drawn, then the blocks asked for", () => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"],
    });
    const cache: FormatCache = new Map();
    const done = vi.fn();
    requestFormat(["**a**", "*b*"], cache, done);
    vi.advanceTimersByTime(5);
    expect([cache.size, done.mock.calls.length]).toEqual([0, 0]);
    vi.advanceTimersByTime(20);
    expect([...cache.keys()].sort()).toEqual(["**a**", "*b*"]);
    expect(done).toHaveBeenCalled();
  });
});
