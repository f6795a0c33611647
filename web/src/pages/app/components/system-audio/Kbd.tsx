import type { ReactNode } from "react";

/** A key hint. */
export function Kbd({ children }: { children: ReactNode }) {
  return <kbd className="rounded border bg-muted px-1 font-mono text-[10px] text-foreground/80">{children}</kbd>;
}
