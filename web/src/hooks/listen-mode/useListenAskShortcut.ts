// The ask shortcut while listen mode captures: it asks about the new part of
// the transcript unless a question is being answered. (The overlay's ask flow
// leaves the shortcut alone while listen mode captures.)
import { useEffect, useRef } from "react";
import { subscribeShortcutEvent } from "@/lib/shortcuts/bridge";

/** `canAsk` tells whether the shortcut asks now; `ask` asks. */
export function useListenAskShortcut(canAsk: () => boolean, ask: () => Promise<void>) {
  const latest = useRef({ canAsk, ask });
  latest.current = { canAsk, ask };

  useEffect(
    () =>
      subscribeShortcutEvent("listenModeQuery", () => {
        if (latest.current.canAsk()) void latest.current.ask();
      }),
    [],
  );
}
