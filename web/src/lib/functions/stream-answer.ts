// Reads one streamed answer for a page: the pieces are handed on in batches,
// a stream that is no longer wanted (aborted, or replaced by a newer one)
// ends quietly, and a failure after sending — which the engine yields as the
// last piece and then throws — is kept out of the answer's text.
import { pageTurn } from "@/lib/page-turn";
import { isAIResponseError } from "./ai-response";

/**
 * Pieces of an answer are handed on at most this often. The first ones go on
 * as soon as the burst that brought them has been read.
 */
export const FLUSH_INTERVAL_MS = 16;
/**
 * The longest the pieces of one burst are taken in before the page gets a
 * turn: the pieces of a network read arrive in microtasks, which hold off
 * frames and every other task until they are all handled.
 */
export const READ_SLICE_MS = 8;

export interface StreamAnswerOptions {
  pieces: AsyncIterable<string>;
  /** A stream whose signal aborted is no longer wanted. */
  signal?: AbortSignal;
  /** Whether the stream is still wanted (a newer question replaces it). */
  isCurrent?: () => boolean;
  /**
   * Receives the text that arrived since the last call, at most every
   * FLUSH_INTERVAL_MS, and only while the stream is wanted. The text that
   * has not been handed on when the stream ends is in the result's `rest`.
   */
  onText?: (added: string) => void;
}

export type StreamAnswerResult =
  /** The whole answer; the caller shows `rest` (not handed to onText yet) and saves `text`. */
  | { status: "done"; text: string; rest: string }
  /** The answer failed: `text` is what arrived before the failure, without its message; nothing is to be saved. */
  | { status: "failed"; text: string; error: unknown }
  /** Aborted or replaced: the caller shows and saves nothing. */
  | { status: "stale" };

export async function streamAnswer({
  pieces,
  signal,
  isCurrent,
  onText,
}: StreamAnswerOptions): Promise<StreamAnswerResult> {
  const wanted = () => !signal?.aborted && (isCurrent?.() ?? true);
  let text = "";
  let pending = "";
  let timer: ReturnType<typeof setTimeout> | null = null;
  let handedOn = false;
  const flush = () => {
    timer = null;
    if (!pending || !wanted()) return;
    const added = pending;
    pending = "";
    handedOn = true;
    onText?.(added);
  };
  try {
    let sliceStart = performance.now();
    let askedAt = sliceStart;
    for await (const piece of pieces) {
      if (!wanted()) return { status: "stale" };
      // A piece waited for longer than a slice comes after the page has had
      // its turns: a new burst begins. (The last piece of an answer, after a
      // pause, would otherwise wait for a page turn before the answer ends.)
      const arrived = performance.now();
      if (arrived - askedAt > READ_SLICE_MS) sliceStart = arrived;
      text += piece;
      if (onText) {
        pending += piece;
        timer ??= setTimeout(flush, handedOn ? FLUSH_INTERVAL_MS : 0);
      }
      if (performance.now() - sliceStart > READ_SLICE_MS) {
        await pageTurn();
        if (!wanted()) return { status: "stale" };
        sliceStart = performance.now();
      }
      askedAt = performance.now();
    }
  } catch (error) {
    if (!wanted()) return { status: "stale" };
    // A failure after sending also came as the last piece: it is not answer text.
    if (isAIResponseError(error) && error.phase === "after-send" && error.message && text.endsWith(error.message)) {
      text = text.slice(0, text.length - error.message.length);
    }
    return { status: "failed", text, error };
  } finally {
    if (timer !== null) clearTimeout(timer);
  }
  if (!wanted()) return { status: "stale" };
  return { status: "done", text, rest: pending };
}
