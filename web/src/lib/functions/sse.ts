// Reads a server-sent event stream line by line and hands out the payloads of
// its "data:" lines. Network chunks may end anywhere, even inside a UTF-8
// character: one streaming decoder and a buffer holding at most one unfinished
// line take care of that.

/**
 * The payloads of the stream's "data:" lines (trimmed; empty ones and "[DONE]"
 * skipped), each as soon as its line is complete. A last line without a line
 * break is not read. An aborted `signal` cancels the body and ends the
 * sequence quietly; a failing read rejects. Stopping early cancels the body.
 */
export async function* readSseData(
  body: ReadableStream<Uint8Array>,
  signal?: AbortSignal | null,
  /** Set to true when a "[DONE]" line has been read. */
  seen?: { done: boolean },
): AsyncGenerator<string, void, undefined> {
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
      const text = decoder.decode(value, { stream: true });
      buffer += text;
      // A line may span many chunks: split only when one ends, so a very long
      // line is not scanned again for every chunk it spans.
      if (!text.includes("\n")) continue;
      const lines = buffer.split("\n");
      buffer = lines.pop() ?? "";
      for (const line of lines) {
        if (!line.startsWith("data:")) continue;
        const payload = line.slice(5).trim();
        if (payload === "[DONE]" && seen) seen.done = true;
        if (payload === "" || payload === "[DONE]") continue;
        yield payload;
        if (signal?.aborted) return;
      }
    }
  } finally {
    if (!finished) reader.cancel().catch(() => {});
    reader.releaseLock();
  }
}
