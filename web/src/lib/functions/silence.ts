// A bound on how long a provider may stay silent. A request that has had no
// byte from the provider for the limit (waiting for the reply's head, or
// between two pieces of its body) is aborted, so a service that accepts a
// connection and never answers ends as a failure instead of waiting for ever.
declare const __OMBRIX_E2E__: boolean;

export const PROVIDER_SILENCE_LIMIT_MS = 60_000;

/** Only test builds read it: the end-to-end tests shorten the limit through it. */
export const E2E_SILENCE_LIMIT_KEY = "ombrix-e2e-provider-silence-ms";

/** "The provider sent nothing for 60 s" */
export function providerSilenceMessage(limitMs: number): string {
  const seconds = limitMs / 1000;
  return `The provider sent nothing for ${Number.isInteger(seconds) ? seconds : seconds.toFixed(1)} s`;
}

/** The limit this build uses. */
export function providerSilenceLimitMs(): number {
  if (typeof __OMBRIX_E2E__ !== "undefined" && __OMBRIX_E2E__) {
    const shortened = Number(globalThis.localStorage?.getItem(E2E_SILENCE_LIMIT_KEY));
    if (Number.isFinite(shortened) && shortened > 0) return shortened;
  }
  return PROVIDER_SILENCE_LIMIT_MS;
}

export interface SilenceWatch {
  /** Aborts when the caller's signal aborts or the provider has been silent for the limit. */
  readonly signal: AbortSignal;
  /** True once the limit was reached (and not because the caller aborted). */
  readonly silent: boolean;
  readonly limitMs: number;
  /**
   * The reply, or an AbortError as soon as the watch's signal aborts, whether
   * or not the transport heeds the signal (a reply that comes after that has
   * its body cancelled).
   */
  raceReply(reply: Promise<Response>): Promise<Response>;
  /** The body, passing on its bytes and restarting the limit with each piece. */
  watchBody(body: ReadableStream<Uint8Array>): ReadableStream<Uint8Array>;
  /** Ends the watch; call it once the request is over. */
  stop(): void;
}

/** Starts the limit now: the reply's head must come within it. */
export function watchSilence(outer?: AbortSignal | null, limitMs: number = providerSilenceLimitMs()): SilenceWatch {
  const controller = new AbortController();
  let silent = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const onOuterAbort = () => {
    clearTimeout(timer);
    controller.abort(outer?.reason);
  };
  const restart = () => {
    clearTimeout(timer);
    if (controller.signal.aborted) return;
    timer = setTimeout(() => {
      silent = true;
      controller.abort(new DOMException(providerSilenceMessage(limitMs), "AbortError"));
    }, limitMs);
  };
  if (outer?.aborted) controller.abort(outer.reason);
  else outer?.addEventListener("abort", onOuterAbort, { once: true });
  restart();

  return {
    signal: controller.signal,
    get silent() {
      return silent;
    },
    limitMs,
    raceReply(reply) {
      const signal = controller.signal;
      return new Promise<Response>((resolve, reject) => {
        let late = false;
        const onAbort = () => {
          late = true;
          reject(signal.reason ?? new DOMException("Aborted", "AbortError"));
        };
        if (signal.aborted) onAbort();
        else signal.addEventListener("abort", onAbort, { once: true });
        reply.then(
          (response) => {
            signal.removeEventListener("abort", onAbort);
            if (late) response.body?.cancel().catch(() => {});
            else resolve(response);
          },
          (err: unknown) => {
            signal.removeEventListener("abort", onAbort);
            reject(err);
          },
        );
      });
    },
    watchBody(body) {
      const reader = body.getReader();
      const signal = controller.signal;
      let stream: ReadableStreamDefaultController<Uint8Array>;
      const onAbort = () => {
        try {
          stream.error(signal.reason ?? new DOMException("Aborted", "AbortError"));
        } catch {
          // already closed or errored
        }
        reader.cancel().catch(() => {});
      };
      return new ReadableStream<Uint8Array>({
        start(c) {
          stream = c;
          if (signal.aborted) onAbort();
          else signal.addEventListener("abort", onAbort, { once: true });
        },
        async pull(c) {
          const { done, value } = await reader.read();
          if (signal.aborted) return;
          if (done) {
            signal.removeEventListener("abort", onAbort);
            c.close();
            return;
          }
          restart();
          c.enqueue(value);
        },
        cancel(reason) {
          signal.removeEventListener("abort", onAbort);
          return reader.cancel(reason);
        },
      });
    },
    stop() {
      clearTimeout(timer);
      outer?.removeEventListener("abort", onOuterAbort);
    },
  };
}

/** The whole body as text, read through `watch` (an empty text for none). */
export async function readWatchedText(response: Response, watch: SilenceWatch): Promise<string> {
  if (!response.body) return "";
  const reader = watch.watchBody(response.body).getReader();
  const decoder = new TextDecoder("utf-8");
  let text = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return text + decoder.decode();
    text += decoder.decode(value, { stream: true });
  }
}
