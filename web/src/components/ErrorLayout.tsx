// What a window shows when its page fails to render.
import { AlertTriangle, RotateCcw } from "lucide-react";
import type { FallbackProps } from "react-error-boundary";
import { Button } from "@/components/ui/button";
import { DragButton } from "./DragButton";

/** The compact form fits the overlay bar: an icon, the message, a retry and the drag grip. */
export function CompactErrorLayout({ error, resetErrorBoundary }: FallbackProps) {
  const message = error instanceof Error ? error.message : String(error);
  return (
    <div role="alert" className="glass flex h-[54px] w-full items-center gap-2 rounded-xl border bg-card px-3 text-card-foreground">
      <AlertTriangle className="size-4 shrink-0 text-destructive" />
      <span className="min-w-0 flex-1 truncate text-sm">Something went wrong: {message}</span>
      <Button variant="outline" size="sm" onClick={resetErrorBoundary}>
        <RotateCcw /> Retry
      </Button>
      <DragButton />
    </div>
  );
}
