// Reads a server-sent event stream line by line and hands out the payloads of
// its "data:" lines. Network chunks may end anywhere, even inside a UTF-8
// character: one streaming decoder and a buffer holding at most one unfinished
// line take care of that. A large chunk (the network hands over in one all
// that came while the page was busy) is read in parts, each only once the
// lines before it have been taken: decoding and splitting megabytes at once
// would hold the page.

/** The most bytes decoded and split at once. */
export const PART_BYTES = 32 * 1024;

/**
 * The payloads of the stream's "data:" lines (trimmed; empty ones and "[DONE]"
 * skipped), in batches: all the complete lines of one part of what arrived,
 * handed out together as soon as the part is read (a long answer comes in
 * tens of thousands of events, and handing them out one by one costs more
 * than reading them). A last line without a line break is not read. An
 * aborted `signal` cancels the body and ends the sequence quietly; a failing
 * read rejects. Stopping early cancels the body.
 */
export async function* readSseBatches(
  body: ReadableStream<Uint8Array>,
  signal?: AbortSignal | null,
  /** Set to true when a "[DONE]" line has been read. */
  seen?: { done: boolean },
): AsyncGenerator<string[], void, undefined> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  let finished = false;
  try {
    for (;;) {
      if (signal?.aborted) return;
      const { done, value } = await reader.read();
      if (done) {
        finished = true;
        return;
      }
      if (signal?.aborted) return;
      for (let at = 0; at < value.length; at += PART_BYTES) {
        const text = decoder.decode(value.subarray(at, at + PART_BYTES), { stream: true });
        buffer += text;
        // A line may span many chunks: split only when one ends, so a very long
        // line is not scanned again for every chunk it spans.
        if (!text.includes("\n")) continue;
        const lines = buffer.split("\n");
        buffer = lines.pop() ?? "";
        const payloads: string[] = [];
        for (const line of lines) {
          if (!line.startsWith("data:")) continue;
          const payload = line.slice(5).trim();
          if (payload === "[DONE]" && seen) seen.done = true;
          if (payload === "" || payload === "[DONE]") continue;
          payloads.push(payload);
        }
        if (payloads.length > 0) yield payloads;
        if (signal?.aborted) return;
      }
    }
  } finally {
    if (!finished) reader.cancel().catch(() => {});
    reader.releaseLock();
  }
}

/** The payloads of readSseBatches one by one. */
export async function* readSseData(
  body: ReadableStream<Uint8Array>,
  signal?: AbortSignal | null,
  seen?: { done: boolean },
): AsyncGenerator<string, void, undefined> {
  for await (const batch of readSseBatches(body, signal, seen)) {
    for (const payload of batch) {
      yield payload;
      if (signal?.aborted) return;
    }
  }
}
