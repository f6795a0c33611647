// How a page reads a streamed answer: its end, a failure after sending (the
// engine's message as the last piece, then thrown), a stream no longer
// wanted, and the batching of pieces.
import { afterEach, describe, expect, it, vi } from "vitest";
import { AIResponseError } from "./ai-response";
import { FLUSH_INTERVAL_MS, streamAnswer, type StreamAnswerResult } from "./stream-answer";

const LOST = "Network error during API request: connection reset";
type Step = string | { fail: unknown } | { then: () => void };

async function* script(steps: Step[]): AsyncGenerator<string> {
  for (const step of steps) {
    if (typeof step === "string") yield step;
    else if ("fail" in step) throw step.fail;
    else step.then();
  }
}

interface Case {
  name: string;
  steps: (stop: { abort: () => void; replace: () => void }) => Step[];
  result: StreamAnswerResult | { status: "failed"; text: string; message: string };
}

const cases: Case[] = [
  {
    name: "a normal end gives the whole text",
    steps: () => ["Hel", "lo ", "there"],
    result: { status: "done", text: "Hello there", rest: "" },
  },
  { name: "an empty answer ends done and empty", steps: () => [], result: { status: "done", text: "", rest: "" } },
  {
    name: "a failure after sending leaves its message out of the text",
    steps: () => ["partial ", LOST, { fail: new AIResponseError(LOST, "after-send") }],
    result: { status: "failed", text: "partial ", message: LOST },
  },
  {
    name: "a failure after sending as the only piece leaves no text",
    steps: () => [LOST, { fail: new AIResponseError(LOST, "after-send") }],
    result: { status: "failed", text: "", message: LOST },
  },
  {
    name: "a failure before sending keeps nothing and reports the message",
    steps: () => [{ fail: new AIResponseError("Error in fetchAIResponse: bad curl", "before-send") }],
    result: { status: "failed", text: "", message: "Error in fetchAIResponse: bad curl" },
  },
  {
    name: "an after-send failure whose message was not the last piece keeps the text",
    steps: () => ["all ", "fine", { fail: new AIResponseError(LOST, "after-send") }],
    result: { status: "failed", text: "all fine", message: LOST },
  },
  {
    name: "another error ending like the text is not taken out of it",
    steps: () => ["it said boom", { fail: new Error("boom") }],
    result: { status: "failed", text: "it said boom", message: "boom" },
  },
  {
    name: "an abort mid-stream ends it quietly",
    steps: (stop) => ["first ", { then: stop.abort }, "second"],
    result: { status: "stale" },
  },
  {
    name: "an abort followed by the engine's failure still ends quietly",
    steps: (stop) => ["first ", { then: stop.abort }, { fail: new AIResponseError(LOST, "after-send") }],
    result: { status: "stale" },
  },
  {
    name: "a stream replaced by a newer one ends quietly, also at its end",
    steps: (stop) => ["first ", "last", { then: stop.replace }],
    result: { status: "stale" },
  },
];

// The clock stands still under fake timers: a burst never outlasts its read slice.
afterEach(() => vi.useRealTimers());

describe("streamAnswer", () => {
  it.each(cases)("$name", async ({ steps, result }) => {
    const controller = new AbortController();
    let current = true;
    const handed: string[] = [];
    const out = await streamAnswer({
      pieces: script(steps({ abort: () => controller.abort(), replace: () => (current = false) })),
      signal: controller.signal,
      isCurrent: () => current,
      onText: (added) => handed.push(added),
    });
    if (out.status === "done") {
      // What was handed on and the rest make up the answer, however the batches fell.
      expect(handed.join("") + out.rest).toBe(out.text);
      expect({ ...out, rest: "" }).toEqual(result);
    } else if ("message" in result) {
      expect(out).toMatchObject({ status: "failed", text: result.text });
      expect(out.status === "failed" && (out.error as Error).message).toBe(result.message);
    } else {
      expect(out).toEqual(result);
    }
  });

  it("hands the first burst on once it is read, later pieces in one batch per interval, and the unsent end as the rest", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const handed: string[] = [];
    const gates = [0, 1].map(() => {
      let open!: () => void;
      let reached!: () => void;
      const opened = new Promise<void>((resolve) => (open = resolve));
      const isReached = new Promise<void>((resolve) => (reached = resolve));
      return { open, reached, opened, isReached };
    });
    async function* pieces() {
      yield "a";
      yield "b";
      yield "c";
      gates[0].reached();
      await gates[0].opened;
      yield "d";
      yield "e";
      gates[1].reached();
      await gates[1].opened;
      yield "f";
    }
    const reading = streamAnswer({ pieces: pieces(), onText: (added) => handed.push(added) });
    await gates[0].isReached;
    // Nothing goes on in the middle of a burst.
    expect(handed).toEqual([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(handed).toEqual(["abc"]);
    gates[0].open();
    await gates[1].isReached;
    await vi.advanceTimersByTimeAsync(FLUSH_INTERVAL_MS - 1);
    expect(handed).toEqual(["abc"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(handed).toEqual(["abc", "de"]);
    gates[1].open();
    // The reader gives the page a turn (a task) before it goes on: let the clock run until it ends.
    let result: StreamAnswerResult | undefined;
    void reading.then((r) => (result = r));
    while (!result) await vi.advanceTimersByTimeAsync(1);
    expect(result).toEqual({ status: "done", text: "abcdef", rest: "f" });
    // The batch timer of the end was cleared: nothing comes later.
    await vi.advanceTimersByTimeAsync(FLUSH_INTERVAL_MS * 2);
    expect(handed).toEqual(["abc", "de"]);
  });

  it("ends an answer whose last piece came after a pause at once, without waiting for a page turn", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    async function* pieces() {
      yield "a";
      await gate;
      yield "b";
    }
    let result: StreamAnswerResult | undefined;
    void streamAnswer({ pieces: pieces(), onText: () => {} }).then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(100);
    release();
    // Only promise callbacks run from here: a page turn (a task) would leave the answer unfinished.
    for (let i = 0; i < 20 && !result; i++) await Promise.resolve();
    expect(result).toEqual({ status: "done", text: "ab", rest: "b" });
  });

  it("drops a batch waiting when the stream is aborted", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const handed: string[] = [];
    const controller = new AbortController();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    let reachedGate!: () => void;
    const atGate = new Promise<void>((resolve) => (reachedGate = resolve));
    async function* pieces() {
      yield "x";
      reachedGate();
      await gate;
    }
    const reading = streamAnswer({
      pieces: pieces(),
      signal: controller.signal,
      onText: (added) => handed.push(added),
    });
    await atGate;
    controller.abort();
    await vi.advanceTimersByTimeAsync(FLUSH_INTERVAL_MS);
    expect(handed).toEqual([]);
    release();
    expect(await reading).toEqual({ status: "stale" });
  });
});
