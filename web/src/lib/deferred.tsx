// A component whose code comes in a chunk of its own.
import { lazy, type ComponentType } from "react";

/** A component of a chunk: rendered at once when the chunk is in, else after it arrives (under a Suspense). */
export function deferred<M>(load: () => Promise<M>, loaded: () => M | undefined, pick: (m: M) => ComponentType): ComponentType {
  const Pending = lazy(() => load().then((m) => ({ default: pick(m) })));
  return function Deferred() {
    const m = loaded();
    if (!m) return <Pending />;
    const Loaded = pick(m);
    return <Loaded />;
  };
}
