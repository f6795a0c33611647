// The overlay bar's chunk. The bar's window renders the bar on its own, without
// the router the dashboard's pages need (mount.tsx), so its start neither loads
// nor runs the router; the routes (routes.tsx) show the same bar at its paths.
import { Suspense } from "react";
import { deferred } from "@/lib/deferred";

type BarModule = typeof import("./pages/app/App");

let bar: BarModule | undefined;

/** Loads the bar's chunk (the entry starts this at once in the bar's window). */
export function loadBar(): Promise<BarModule> {
  return import("./pages/app/App").then((m) => (bar = m));
}

/** The bar's module once loaded. */
const loadedBar = (): BarModule | undefined => bar;

const DeferredApp = deferred(loadBar, loadedBar, (m) => m.App);

/** The bar: rendered at once when its chunk is in, else once it arrives. */
export function Bar() {
  return (
    <Suspense fallback={null}>
      <DeferredApp />
    </Suspense>
  );
}
