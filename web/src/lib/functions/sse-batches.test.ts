import { describe, expect, it } from "vitest";
import { PART_BYTES, readSseBatches } from "./sse";

function streamOf(chunks: Uint8Array[]): ReadableStream<Uint8Array> {
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = chunks.shift();
      if (next === undefined) controller.close();
      else controller.enqueue(next);
    },
  });
}

const encode = (s: string) => new TextEncoder().encode(s);
/** `count` events of `text`, each a line of its own. */
const events = (count: number, text: string) => Array.from({ length: count }, (_, i) => `data: ${text}${i}\n`).join("");

describe("readSseBatches", () => {
  // A chunk the network hands over after the page was busy can hold megabytes.
  it.each([
    { what: "one chunk of many parts", chunks: [encode(events(20_000, "ab"))] },
    {
      what: "the same in chunks of 1000 bytes",
      chunks: ((b) =>
        Array.from({ length: Math.ceil(b.length / 1000) }, (_, i) => b.subarray(i * 1000, (i + 1) * 1000)))(
        encode(events(20_000, "ab")),
      ),
    },
    { what: "three-byte characters across every part's end", chunks: [encode(events(20_000, "€€"))] },
  ])("hands out every payload once, in order, in batches of at most one part: $what", async ({ chunks }) => {
    const bytes = chunks.reduce((n, c) => n + c.length, 0);
    const expected = new TextDecoder()
      .decode(Uint8Array.from(chunks.flatMap((c) => [...c])))
      .split("\n")
      .filter(Boolean)
      .map((l) => l.slice(6));
    const batches: string[][] = [];
    for await (const batch of readSseBatches(streamOf(chunks))) batches.push(batch);
    expect(batches.flat()).toEqual(expected);
    expect(batches.length).toBeGreaterThanOrEqual(Math.floor(bytes / PART_BYTES));
    for (const batch of batches)
      expect(batch.reduce((n, p) => n + encode(p).length + 7, 0)).toBeLessThanOrEqual(PART_BYTES + 64);
  });
});
