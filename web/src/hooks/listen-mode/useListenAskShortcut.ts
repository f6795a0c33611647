// The ask shortcut while listen mode captures: it asks about the new part of
// the transcript unless a question is being answered. (The overlay's ask flow
// leaves the shortcut alone while listen mode captures.)
import { useEffect } from "react";
import { subscribeShortcutEvent } from "@/lib/shortcuts/bridge";
import { useLatest } from "../useLatest";

/** `canAsk` tells whether the shortcut asks now; `ask` asks. */
export function useListenAskShortcut(canAsk: () => boolean, ask: () => Promise<void>) {
  const latest = useLatest({ canAsk, ask });

  useEffect(
    () =>
      subscribeShortcutEvent("listenModeQuery", () => {
        if (latest.current.canAsk()) void latest.current.ask();
      }),
    [latest],
  );
}
