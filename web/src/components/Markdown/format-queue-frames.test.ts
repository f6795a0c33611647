import { afterEach, describe, expect, it, vi } from "vitest";

// Formatting a block takes 1 ms of a clock that only formatting moves on.
const clock = vi.hoisted(() => ({ now: 0 }));
vi.mock("./elements", () => ({
  formatBlock: (text: string) => {
    clock.now += 1;
    return text;
  },
  formatWaitsFor: () => null,
}));

afterEach(() => {
  vi.useRealTimers();
});

describe("the format queue", () => {
  it("formats one short slice a frame, however much is left", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
    vi.spyOn(performance, "now").mockImplementation(() => clock.now);
    const { requestFormat } = await import("./format-queue");
    const texts = Array.from({ length: 40 }, (_, i) => `block ${i}`);
    const cache = new Map();
    requestFormat(texts, cache, () => {});

    // The count after each frame (and the tasks that follow it) has been drawn.
    const counts: number[] = [];
    while (cache.size < texts.length && counts.length < 40) {
      vi.advanceTimersToNextFrame();
      vi.advanceTimersByTime(0);
      counts.push(cache.size);
    }
    const slices = counts.map((n, i) => n - (counts[i - 1] ?? 0));
    expect(cache.size).toBe(texts.length);
    expect(Math.max(...slices)).toBeLessThanOrEqual(7);
    expect(slices.filter((n) => n > 0).length).toBeGreaterThanOrEqual(6);
  });
});
