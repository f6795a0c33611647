// Core events. The page keeps its own handlers; the core is told once per event
// name that this window listens ("plugin:event|listen"), and delivers through
// `window.__ombrix.emit(name, payload)`.
import { invoke } from "./invoke";
import type { EventHandler } from "./transport";

export type UnlistenFn = () => void;

const handlers = new Map<string, Set<EventHandler>>();
const registered = new Map<string, Promise<void>>();

/** Delivers one event to this page's handlers. The host calls it; tests may too. */
export function emitLocal(name: string, payload: unknown): void {
  const set = handlers.get(name);
  if (!set) return;
  for (const h of [...set]) {
    try {
      h(payload);
    } catch (err) {
      console.error(`Event handler for ${name} failed:`, err);
    }
  }
}

if (typeof window !== "undefined") {
  window.__ombrix = window.__ombrix ?? {};
  window.__ombrix.emit = emitLocal;
}

/**
 * Listens to a core event. Resolves once the core knows this window listens,
 * with a function that removes the handler again.
 */
export async function listen<T = unknown>(name: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  let set = handlers.get(name);
  if (!set) {
    set = new Set();
    handlers.set(name, set);
  }
  const h = handler as EventHandler;
  set.add(h);
  let reg = registered.get(name);
  if (!reg) {
    reg = invoke<void>("plugin:event|listen", { event: name }).then(
      () => undefined,
      (err) => {
        registered.delete(name);
        throw err;
      },
    );
    registered.set(name, reg);
  }
  try {
    await reg;
  } catch (err) {
    set.delete(h);
    throw err;
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    const s = handlers.get(name);
    if (!s) return;
    s.delete(h);
    if (s.size === 0) {
      handlers.delete(name);
      registered.delete(name);
      invoke("plugin:event|unlisten", { event: name }).catch((err) =>
        console.error(`Failed to stop listening to ${name}:`, err),
      );
    }
  };
}

/** Number of handlers this page holds for an event (for tests and diagnostics). */
export function listenerCount(name: string): number {
  return handlers.get(name)?.size ?? 0;
}
