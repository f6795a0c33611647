// A value as last rendered, for callbacks and listeners that live longer than
// one render.
import { useRef, type RefObject } from "react";

/** A ref whose `current` is `value` as of the latest render. */
export function useLatest<T>(value: T): RefObject<T> {
  const ref = useRef(value);
  ref.current = value;
  return ref;
}
