// Listen mode's rolling summary of the conversation: each question sends it,
// each answer's summary replaces it and is stored for the next session.
import { useCallback, useRef, useState } from "react";
import { clearListenModeContext, getListenModeContext, setListenModeContext } from "@/lib/storage";

export function useListenContext() {
  const [contextSummary, setContextSummary] = useState(getListenModeContext);
  const summaryRef = useRef(contextSummary);
  summaryRef.current = contextSummary;

  /** A new capture starts without a summary; the stored one stays until the next replaces it. */
  const forget = useCallback(() => {
    summaryRef.current = "";
    setContextSummary("");
  }, []);

  const keep = useCallback((summary: string) => {
    summaryRef.current = summary;
    setContextSummary(summary);
    setListenModeContext(summary);
  }, []);

  const clearContext = useCallback(() => {
    forget();
    clearListenModeContext();
  }, [forget]);

  /** The summary as it is now, for callbacks that outlive a render. */
  const current = useCallback(() => summaryRef.current, []);

  return { contextSummary, forget, keep, clearContext, current };
}
