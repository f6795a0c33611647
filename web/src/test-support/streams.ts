// Network replies as the web view's fetch gives them, for the request engines
// and the pages that stream answers: a body read piece by piece, and a fetch
// stub that records what was sent and fails where the real one does.
import { vi } from "vitest";

const aborted = () => new DOMException("The operation was aborted.", "AbortError");

export interface BodyOptions {
  /** The request's signal: its abort errors the body, as a real fetch body does. */
  signal?: AbortSignal | null;
  /** Stay open after the last step instead of ending. */
  hang?: boolean;
}

/**
 * A reply body: each string or byte step is delivered by one read, each
 * number is a wait in ms (timers, so fake time drives them).
 */
export function bodyOf(
  steps: readonly (string | Uint8Array | number)[],
  { signal, hang = false }: BodyOptions = {},
): ReadableStream<Uint8Array> {
  const queue = [...steps];
  return new ReadableStream<Uint8Array>({
    start(c) {
      signal?.addEventListener("abort", () => c.error(aborted()), { once: true });
    },
    async pull(c) {
      for (;;) {
        const next = queue.shift();
        if (next === undefined) {
          if (!hang) c.close();
          else await new Promise(() => {});
          return;
        }
        if (typeof next === "number") {
          await new Promise((r) => setTimeout(r, next));
          continue;
        }
        if (signal?.aborted) return;
        c.enqueue(typeof next === "string" ? new TextEncoder().encode(next) : next);
        return;
      }
    },
  });
}

/** A reply whose body gives `chunks`, one read each. */
export const sseResponse = (chunks: readonly string[], init: ResponseInit = {}): Response =>
  new Response(bodyOf(chunks), init);

/** One OpenAI-style event carrying a piece of the answer. */
export const deltaEvent = (text: string) => `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n`;

/** A request as the fetch stub saw it; a JSON body parsed. */
export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: Record<string, unknown>;
}

export type Reply = (signal: AbortSignal | null | undefined) => Response | Promise<Response>;

/**
 * Stubs the global fetch to answer with `reply`, recording each request in
 * `sent`. Like the real one it rejects when the signal aborts before the
 * reply's head came.
 */
export function stubFetch(reply: Reply, sent: SentRequest[] = []) {
  const fetchMock = vi.fn(
    (url: string, init: RequestInit) =>
      new Promise<Response>((resolve, reject) => {
        sent.push({
          url,
          method: String(init.method),
          headers: init.headers as Record<string, string>,
          body: init.body ? JSON.parse(String(init.body)) : undefined,
        });
        const signal = init.signal;
        if (signal?.aborted) return reject(aborted());
        signal?.addEventListener("abort", () => reject(aborted()), { once: true });
        Promise.resolve(reply(signal)).then(resolve, reject);
      }),
  );
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}
