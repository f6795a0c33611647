// A value that follows another once it has stopped changing for a while, such
// as a key being typed.
import { useEffect, useState } from "react";

/** `value` as it was when it last stayed unchanged for `pauseMs`. */
export function useSettledValue<T>(value: T, pauseMs: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    if (Object.is(value, settled)) return;
    const timer = setTimeout(() => setSettled(value), pauseMs);
    return () => clearTimeout(timer);
  }, [value, settled, pauseMs]);
  return settled;
}
