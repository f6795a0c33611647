import { describe, expect, it, vi } from "vitest";
import { readSseData } from "./sse";

function streamOf(chunks: (string | Uint8Array)[], onCancel = vi.fn()): ReadableStream<Uint8Array> {
  const queue = chunks.map((c) => (typeof c === "string" ? new TextEncoder().encode(c) : c));
  return new ReadableStream<Uint8Array>({
    pull(controller) {
      const next = queue.shift();
      if (next === undefined) controller.close();
      else controller.enqueue(next);
    },
    cancel: onCancel,
  });
}

async function collect(iter: AsyncIterable<string>): Promise<string[]> {
  const out: string[] = [];
  for await (const item of iter) out.push(item);
  return out;
}

describe("readSseData", () => {
  it("hands out each data payload once its line is complete, across chunk boundaries", async () => {
    const euro = new TextEncoder().encode('data: {"t":"€"}\n'); // "€" is three bytes
    const split = euro.indexOf(0xe2) + 1;
    const payloads = await collect(
      readSseData(
        streamOf([
          "event: message\nid: 1\n: comment\n\nda",
          'ta: {"t":"a"}\r\ndata:   \ndata: [DONE]\n',
          euro.slice(0, split),
          euro.slice(split),
          'data: {"t":"after done"}\ndata: {"t":"no line break"}',
        ]),
      ),
    );
    expect(payloads).toEqual(['{"t":"a"}', '{"t":"€"}', '{"t":"after done"}']);
  });

  it("ignores lines that do not begin with exactly data:", async () => {
    expect(await collect(readSseData(streamOf([" data: x\nDATA: y\ndata:z\n"])))).toEqual(["z"]);
  });

  it("stops quietly and cancels the body when the signal aborts", async () => {
    const onCancel = vi.fn();
    const controller = new AbortController();
    const out: string[] = [];
    for await (const p of readSseData(streamOf(["data: 1\n", "data: 2\n", "data: 3\n"], onCancel), controller.signal)) {
      out.push(p);
      controller.abort();
    }
    expect(out).toEqual(["1"]);
    expect(onCancel).toHaveBeenCalled();
  });

  it("cancels the body when the reader stops early", async () => {
    const onCancel = vi.fn();
    for await (const p of readSseData(streamOf(["data: 1\ndata: 2\n", "data: 3\n"], onCancel))) {
      expect(p).toBe("1");
      break;
    }
    expect(onCancel).toHaveBeenCalled();
  });

  it("rejects when a read fails", async () => {
    let first = true;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (first) {
          first = false;
          controller.enqueue(new TextEncoder().encode("data: 1\n"));
        } else controller.error(new Error("connection reset"));
      },
    });
    const out: string[] = [];
    await expect(
      (async () => {
        for await (const p of readSseData(body)) out.push(p);
      })(),
    ).rejects.toThrow("connection reset");
    expect(out).toEqual(["1"]);
  });
});
