// The one answer the bar is waiting for: a new question replaces it, and
// stopping or leaving ends it.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { generateRequestId } from "@/lib/database";

export interface AnswerRequest {
  /** Ends the running request and starts a new one. */
  begin(): { signal: AbortSignal; isCurrent: () => boolean };
  /** Marks the running request answered. */
  finish(): void;
  /** Ends the running request: its answer is no longer wanted. */
  stop(): void;
}

export function useAnswerRequest(): AnswerRequest {
  const requestId = useRef<string | null>(null);
  const abort = useRef<AbortController | null>(null);

  const begin = useCallback(() => {
    const id = generateRequestId();
    requestId.current = id;
    abort.current?.abort();
    const controller = new AbortController();
    abort.current = controller;
    return { signal: controller.signal, isCurrent: () => requestId.current === id && !controller.signal.aborted };
  }, []);

  const finish = useCallback(() => {
    requestId.current = null;
  }, []);

  const stop = useCallback(() => {
    abort.current?.abort();
    abort.current = null;
    requestId.current = null;
  }, []);

  useEffect(() => () => abort.current?.abort(), []);

  return useMemo(() => ({ begin, finish, stop }), [begin, finish, stop]);
}
