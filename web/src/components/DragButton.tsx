import type { MouseEvent } from "react";
import { GripVertical } from "lucide-react";
import { Button } from "@/components/ui/button";
import { startDragging } from "@/lib/core";
import { DRAG_REGION_ATTRIBUTE } from "@/hooks/useWindowResize";
import { cn } from "@/lib/utils";

/** A grip that moves the frameless window while the left button is held on it. */
export function DragButton({ className }: { className?: string }) {
  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    startDragging().catch((err) => console.error("Failed to start dragging:", err));
  };
  return (
    <Button
      variant="ghost"
      size="icon-sm"
      aria-label="Move window"
      title="Move window"
      {...{ [DRAG_REGION_ATTRIBUTE]: "" }}
      className={cn("text-muted-foreground", className)}
      onMouseDown={onMouseDown}
    >
      <GripVertical />
    </Button>
  );
}
