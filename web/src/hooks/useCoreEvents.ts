// Listens to a fixed set of the core's events for a component's life.
import { useEffect } from "react";
import { listen, type UnlistenFn } from "@/lib/core";
import { useLatest } from "./useLatest";

export type CoreEventHandlers = Record<string, (payload: unknown) => void>;

/**
 * Listens to each event of `handlers` from the first render to the unmount;
 * an event is handed to its handler as last rendered. `onFailure` hears of an
 * event the core refused to deliver; the others are delivered all the same.
 */
export function useCoreEvents(handlers: CoreEventHandlers, onFailure: (err: unknown) => void) {
  const latest = useLatest({ handlers, onFailure });
  useEffect(() => {
    let active = true;
    const stops: UnlistenFn[] = [];
    const keep = (stop: UnlistenFn) => (active ? stops.push(stop) : stop());
    const names = Object.keys(latest.current.handlers);
    void Promise.allSettled(
      names.map((name) => listen(name, (payload) => latest.current.handlers[name]?.(payload))),
    ).then((results) => {
      for (const r of results) if (r.status === "fulfilled") keep(r.value);
      const refused = results.find((r) => r.status === "rejected");
      if (refused) latest.current.onFailure(refused.reason);
    });
    return () => {
      active = false;
      stops.forEach((stop) => stop());
    };
  }, [latest]);
}
