// A component whose code comes in a chunk of its own.
import { lazy, type ComponentType } from "react";

/** A component of a chunk: rendered at once when the chunk is in, else after it arrives (under a Suspense). */
export function deferred<M, P extends object = object>(
  load: () => Promise<M>,
  loaded: () => M | undefined,
  pick: (m: M) => ComponentType<P>,
): ComponentType<P> {
  const Pending = lazy(() => load().then((m) => ({ default: pick(m) })));
  return function Deferred(props: P) {
    const m = loaded();
    if (!m) return <Pending {...props} />;
    const Loaded = pick(m);
    return <Loaded {...props} />;
  };
}

/**
 * The loading of a chunk, started at most once (again after a failure):
 * `load` starts it (or returns the one started), `loaded` gives the module once in.
 */
export function chunk<M>(importer: () => Promise<M>): {
  load: () => Promise<M>;
  loaded: () => M | undefined;
  preload: () => void;
} {
  let module: M | undefined;
  let pending: Promise<M> | null = null;
  const load = () =>
    (pending ??= importer().then(
      (m) => (module = m),
      (err: unknown) => {
        pending = null;
        throw err;
      },
    ));
  return { load, loaded: () => module, preload: () => void load().catch(() => undefined) };
}
